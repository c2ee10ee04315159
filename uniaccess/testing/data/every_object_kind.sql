-- A database with every kind of object MySQL and MariaDB keep beside
-- tables, written as published sample schemas and mysqldump write them:
-- conditional comments, DELIMITER blocks (";;" and "$$"), BEGIN ... END
-- bodies with ";" of their own, strings and comments that hold END and the
-- delimiter. The mariadb client loads it as it stands, and so must Brindle.

/*!40101 SET NAMES utf8mb4 */;
/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION' */;

CREATE TABLE customer (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  email VARCHAR(80),
  notes TEXT,
  name_length INT AS (CHAR_LENGTH(name)) VIRTUAL,
  email_domain VARCHAR(80) AS (SUBSTRING_INDEX(email, '@', -1)) STORED,
  updates INT NOT NULL DEFAULT 0,
  FULLTEXT KEY ft_notes (notes),
  KEY by_domain (email_domain)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE place (
  id INT NOT NULL PRIMARY KEY,
  label VARCHAR(40) NOT NULL,
  position POINT NOT NULL,
  SPATIAL KEY sp_position (position)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE audit (
  id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  what VARCHAR(20) NOT NULL,
  customer_id INT,
  detail VARCHAR(200)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE deleted_customer (
  id INT NOT NULL PRIMARY KEY,
  name VARCHAR(60)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

--
-- Triggers: before and after each of insert, update and delete, two of
-- them at the same time and event (the second FOLLOWS the first).
--

DELIMITER ;;
CREATE TRIGGER customer_bi BEFORE INSERT ON customer FOR EACH ROW
BEGIN
  -- names come in tidy; "END;;" here is a comment's
  SET NEW.name = TRIM(NEW.name);
  IF NEW.email IS NULL THEN
    SET NEW.email = CONCAT(LOWER(REPLACE(NEW.name, ' ', '.')), '@example.com');
  END IF;
END;;
CREATE TRIGGER customer_bi_notes BEFORE INSERT ON customer FOR EACH ROW FOLLOWS customer_bi
  SET NEW.notes = IFNULL(NEW.notes, 'none; END IF; END;;');;
CREATE TRIGGER customer_ai AFTER INSERT ON customer FOR EACH ROW
  INSERT INTO audit (what, customer_id, detail) VALUES ('insert', NEW.id, 'END;; of an insert');;
CREATE TRIGGER customer_bu BEFORE UPDATE ON customer FOR EACH ROW
BEGIN
  SET NEW.updates = OLD.updates + 1;
  CASE
    WHEN NEW.name <> OLD.name THEN SET @renamed = 'END CASE;;';
    ELSE SET @renamed = NULL;
  END CASE;
END;;
CREATE TRIGGER customer_au AFTER UPDATE ON customer FOR EACH ROW
BEGIN
  IF NOT (NEW.email <=> OLD.email) THEN
    INSERT INTO audit (what, customer_id, detail)
      VALUES ('update', NEW.id, CONCAT(OLD.email, ' -> ', NEW.email));
  END IF;
END;;
CREATE TRIGGER customer_bd BEFORE DELETE ON customer FOR EACH ROW
  INSERT INTO deleted_customer VALUES (OLD.id, OLD.name)
    ON DUPLICATE KEY UPDATE name = OLD.name;;
CREATE TRIGGER customer_ad AFTER DELETE ON customer FOR EACH ROW
BEGIN
  DECLARE note VARCHAR(100) DEFAULT 'BEGIN ... END;; stays a text';
  INSERT INTO audit (what, customer_id, detail) VALUES ('delete', OLD.id, note);
END;;
DELIMITER ;

--
-- Functions and procedures: characteristics, parameters of every mode,
-- handlers, a cursor, labels and every loop, and an aggregate function.
--

DELIMITER $$
CREATE FUNCTION customer_label(p_id INT) RETURNS VARCHAR(160) CHARSET utf8mb4
    READS SQL DATA
    DETERMINISTIC
    COMMENT 'a label; "$$" and END in a comment'
BEGIN
  DECLARE result VARCHAR(160);
  SELECT CONCAT(name, ' <', email, '>') INTO result FROM customer WHERE id = p_id;
  RETURN IFNULL(result, 'nobody $$ END');
END$$

CREATE FUNCTION sign_word(n INT) RETURNS VARCHAR(10) CHARSET utf8mb4
    DETERMINISTIC NO SQL
  RETURN CASE WHEN n < 0 THEN 'minus' WHEN n = 0 THEN 'zero' ELSE 'plus' END$$

CREATE AGGREGATE FUNCTION longest(x VARCHAR(100)) RETURNS VARCHAR(100) CHARSET utf8mb4
BEGIN
  DECLARE best VARCHAR(100) DEFAULT '';
  DECLARE CONTINUE HANDLER FOR NOT FOUND RETURN best;
  LOOP
    FETCH GROUP NEXT ROW;
    IF CHAR_LENGTH(x) > CHAR_LENGTH(best) THEN SET best = x; END IF;
  END LOOP;
END$$

CREATE PROCEDURE count_customers(IN p_domain VARCHAR(80), OUT p_count INT)
    SQL SECURITY INVOKER
    COMMENT 'how many customers write from a domain'
BEGIN
  SELECT COUNT(*) INTO p_count FROM customer WHERE email_domain = p_domain;
END$$

CREATE PROCEDURE add_up(INOUT p_total INT)
    MODIFIES SQL DATA
BEGIN
  DECLARE i INT DEFAULT 0;
  DECLARE done INT DEFAULT 0;
  DECLARE v INT;
  DECLARE places CURSOR FOR SELECT id FROM place ORDER BY id;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;
  counting: LOOP
    SET i = i + 1;
    IF i > 3 THEN
      LEAVE counting;
    END IF;
    SET p_total = p_total + i;
  END LOOP counting;
  REPEAT
    SET i = i - 1;
  UNTIL i <= 0 END REPEAT;
  WHILE i < 2 DO
    SET i = i + 1;
  END WHILE;
  OPEN places;
  reading: LOOP
    FETCH places INTO v;
    IF done THEN
      LEAVE reading;
    END IF;
    SET p_total = p_total + v;
  END LOOP reading;
  CLOSE places;
  INSERT INTO audit (what, detail) VALUES ('add_up', CONCAT('total ', p_total, '; $$ END'));
END$$
DELIMITER ;

--
-- Views: one on the table, one on that view, one that calls functions.
--

CREATE VIEW customer_domain AS SELECT id, name, email_domain FROM customer;
CREATE VIEW example_customer AS
  SELECT id, name FROM customer_domain WHERE email_domain = 'example.com';
CREATE VIEW customer_label_view AS
  SELECT id, customer_label(id) AS label, sign_word(updates - 1) AS change_word FROM customer;

--
-- An event, kept disabled, made in a time zone of its own.
--

SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+05:00';
DELIMITER ;;
CREATE EVENT purge_audit
  ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 03:00:00'
  ON COMPLETION PRESERVE
  DISABLE
  COMMENT 'keeps the audit short; END;; in a comment'
DO BEGIN
  DELETE FROM audit WHERE id < 0;
  INSERT INTO audit (what, detail) VALUES ('purge', 'END');
END;;
DELIMITER ;
SET TIME_ZONE = @OLD_TIME_ZONE;

--
-- Rows: the triggers fire as they load.
--

INSERT INTO customer (name, email, notes) VALUES
  ('  Ann Smith ', NULL, 'likes spatial data'),
  ('Bob Jones', 'bob@jones.org', 'full text; with END and $$'),
  ('Cléa Ünal', 'clea@example.com', NULL);
UPDATE customer SET email = 'ann@smith.org' WHERE id = 1;
DELETE FROM customer WHERE id = 3;
INSERT INTO customer (name, email) VALUES ('Dee', NULL);
INSERT INTO place VALUES
  (1, 'home', POINT(1.5, 2.5)),
  (2, 'work', ST_GeomFromText('POINT(10 20)'));
SET @total = 0;
CALL add_up(@total);

/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;
