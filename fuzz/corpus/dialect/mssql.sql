SELECT [x y], N'text' FROM [dbo].[t] WHERE a <> 1 GO
SELECT TOP 5 * FROM t;