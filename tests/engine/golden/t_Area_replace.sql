
IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Shop_t_Area' AND type = 'F')
Alter Table t_Shop DROP CONSTRAINT FK_t_Shop_t_Area
Go 


SET IDENTITY_INSERT t_Area ON
Go

Alter table t_Area NOCHECK CONSTRAINT ALL
Go

Alter table t_Area DISABLE TRIGGER All
Go

Delete t_Area
Go

Insert into t_Area(FItemID,FNumber,FName,FRate,FCreated,FEnabled)
VALUES (1,'01','North',1.5,'2001-03-05T14:30:00.000',1)
Go
Insert into t_Area(FItemID,FNumber,FName,FRate,FCreated,FEnabled)
VALUES (2,'02',' ',NULL,NULL,0)
Go


SET IDENTITY_INSERT t_Area OFF
Go

Alter table t_Area CHECK CONSTRAINT ALL
Go

Alter table t_Area ENABLE TRIGGER All
Go
