/* block ; */ DELETE FROM `x; y` WHERE a = 'it''s';
SHOW TABLES;
USE shop;
CREATE PROCEDURE p() BEGIN SELECT 1; END;
  
