SELECT * FROM t;
INSERT INTO t VALUES (1, 'a;b');
-- comment ; here
UPDATE t SET x = "q;" WHERE y = 1;
