#include "core/row_batches.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

struct ShapeCase {
    const char* batch;  // as the runner gathers it: lines ended by CR LF
    const char* shape;  // empty: not a row batch
};

TEST(RowBatchShape, TellsTheEnginesRowBatchesFromEveryOtherBatch) {
    const ShapeCase cases[] = {
        // Row batches as the engine writes them, the first of a table after
        // the section's empty line.
        {"\r\nInsert into t_Area(FItemID,FName)\r\nVALUES (1,'North')\r\n", "Insert into t_Area(FItemID,FName)"},
        {"Insert into t_Area(FItemID,FName)\r\nVALUES (2,' ')\r\n", "Insert into t_Area(FItemID,FName)"},
        {"If not Exists(Select * From t_Area Where FNumber='01')\r\nInsert into t_Area(FItemID,FNumber)\r\n"
         "VALUES (1,'01')\r\n",
         "Insert into t_Area(FItemID,FNumber)"},
        {"Insert into t_Area(FName)\r\nVALUES (N'a'+NCHAR(13)+NCHAR(10)+N'GO')\r\n", "Insert into t_Area(FName)"},
        // Everything else of an item script.
        {"\r\nDelete t_Area\r\n", ""},
        {"SET IDENTITY_INSERT t_Area ON\r\n", ""},
        {"\r\nAlter table t_Area NOCHECK CONSTRAINT ALL\r\n", ""},
        {"\r\nIF Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Shop_t_Area' AND type = 'F')\r\n"
         "Alter Table t_Shop DROP CONSTRAINT FK_t_Shop_t_Area\r\n",
         ""},
        {"\r\nIF Not Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Shop_t_Area' AND type = 'F')\r\n"
         "Alter Table t_Shop ADD\r\n CONSTRAINT FK_t_Shop_t_Area Foreign Key (FAreaID)\r\n REFERENCES "
         "t_Area(FItemID)\r\n",
         ""},
        {"", ""},
        // Near misses: anything more, less or other than the three lines.
        {"Insert into t_Area(FItemID)\r\n", ""},
        {"VALUES (1)\r\n", ""},
        {"Insert into t_Area(FItemID)\r\nVALUES (1)\r\nInsert into t_Area(FItemID)\r\nVALUES (2)\r\n", ""},
        {"Insert into t_Area(FItemID)\r\nVALUES (1)\r\nDelete t_Area\r\n", ""},
        {"Delete t_Area\r\nInsert into t_Area(FItemID)\r\nVALUES (1)\r\n", ""},
        {"Insert into t_Area(FName)\r\nVALUES ('a\r\nb')\r\n", ""},
        {"Insert into t_Area(FItemID)\r\nVALUES (1);\r\n", ""},
        {"Insert Into t_Area(FItemID)\r\nVALUES (1)\r\n", ""},
        {"Insert into t_Area(FItemID)\r\nValues (1)\r\n", ""},
        {"Insert into t_Area Select * From t_Old\r\nVALUES (1)\r\n", ""},
        {"If Exists(Select * From t_Area Where FNumber='01')\r\nInsert into t_Area(FItemID)\r\nVALUES (1)\r\n", ""},
    };
    for (const ShapeCase& c : cases) EXPECT_EQ(RowBatchShape(c.batch), c.shape) << c.batch;
}

TEST(ParseRowsPerBatch, TakesWholeNumbersFromOneToTheLimit) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 1},
        {"200", 200},
        {"100000", 100000},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"100001", std::nullopt},
        {"", std::nullopt},
        {"12x", std::nullopt},
        {" 7", std::nullopt},
        {"2.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, rows] : cases) EXPECT_EQ(ParseRowsPerBatch(text), rows) << '"' << text << '"';
}

}  // namespace
}  // namespace orvo
