SELECT 'unterminated;
still inside';
SELECT "a\"b";
#hash comment
select 2