INSERT INTO fz_a (id, name, amount) VALUES (4, 'four', 4 * 1.5);
UPDATE fz_a SET name = UPPER(name) || 'x' WHERE id BETWEEN 1 AND 3;
DELETE FROM fz_b WHERE qty IS NULL;
SELECT * FROM fz_a WHERE name LIKE 'T%'