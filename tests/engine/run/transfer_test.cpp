// Whole transfers between the sample account sets, through the real
// driver: the catalogue's default items, the target's keys, constraints,
// audit trigger and counters.
#include <algorithm>
#include <map>
#include <set>

#include "catalogue/catalogue.h"
#include "tests/core/scoped_locale.h"
#include "tests/engine/run/engine_run_fixture.h"
#include "tests/support/account_sets.h"
#include "tests/support/table_rows.h"

namespace orvo::test {
namespace {

constexpr const char* kSource = "OrvoRunSource";
constexpr const char* kTarget = "OrvoRunTarget";

class TransferTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.UTF-8 missing (scripts/setup makes it)";
        loadAccountSet(sandbox(), kSource, AccountSet::Source);
        loadAccountSet(sandbox(), kTarget, AccountSet::Target);
        openSource(kSource);
        openTarget(kTarget);
        std::optional<db::Recordset> catalogue = OpenCatalogue();
        ASSERT_TRUE(catalogue.has_value());
        LoadBaseItems(*catalogue);
        ASSERT_EQ(OrvoBIE::shared().BaseItems.count(), 17);
        boxes.clear();
    }

    static void select(std::initializer_list<int> items) {
        for (const int i : items) OrvoBIE::shared().BaseItems(i).Selected = -1;
    }

    static KeyedRows read(const std::string& database, const std::string& table, const std::string& where = {}) {
        return readKeyedRows(sandbox(), database, table, where);
    }
    static std::vector<std::string> tableRows(const std::string& database, const std::string& table,
                                              const std::string& where = {}) {
        return test::tableRows(sandbox(), database, table, where);
    }

    // Everything that an item must leave as it was when it does not commit:
    // every table but SKIPPED (t_Item's rows as ITEMWHERE filters them) and
    // the foreign keys. t_Audit is checked on its own, since the run's last
    // batch writes it.
    struct TargetState {
        std::map<std::string, std::vector<std::string>> tables;
        std::vector<std::string> foreignKeys;
    };
    static TargetState targetState(const std::set<std::string>& skipped = {}, const std::string& itemWhere = {}) {
        TargetState state;
        for (const std::string& table : accountTables())
            if (!skipped.contains(table))
                state.tables[table] = tableRows(kTarget, table, table == "t_Item" ? itemWhere : "");
        state.foreignKeys = rows(kTarget, "SELECT name FROM sysobjects WHERE type = 'F' ORDER BY name");
        return state;
    }

    static std::size_t auditRows() { return rows(kTarget, "SELECT FAuditID FROM t_Audit").size(); }

    static void execute(const std::string& sql) { OdbcConnection(sandbox().connectionString(kTarget)).query(sql); }

    static void expectUnchanged(const TargetState& before, const TargetState& after) {
        for (const auto& [table, rows] : before.tables)
            EXPECT_EQ(rowDifference(rows, after.tables.at(table)), std::vector<std::string>{}) << table;
        EXPECT_EQ(after.foreignKeys, before.foreignKeys);
    }

    // What a supplier written after the run leaves in t_Audit, and whether
    // a supplier that refers to no item is refused (its foreign key checked).
    static std::size_t auditRowsAfterANewSupplier() {
        OdbcConnection target(sandbox().connectionString(kTarget));
        target.query(
            "SET IDENTITY_INSERT t_Item ON "
            "INSERT INTO t_Item (FItemID, FItemClassID, FNumber, FName) VALUES (9000, 8, 'V.new', '新供应商') "
            "SET IDENTITY_INSERT t_Item OFF "
            "SET IDENTITY_INSERT t_Supplier ON "
            "INSERT INTO t_Supplier (FItemID, FNumber, FName) VALUES (9000, 'V.new', '新供应商') "
            "SET IDENTITY_INSERT t_Supplier OFF");
        return target.query("SELECT FAuditID FROM t_Audit WHERE FNumber = 'V.new'").size();
    }
    static bool orphanSupplierRefused() {
        OdbcConnection target(sandbox().connectionString(kTarget));
        const BatchOutcome outcome = target.run(
            "SET IDENTITY_INSERT t_Supplier ON "
            "INSERT INTO t_Supplier (FItemID, FNumber, FName) VALUES (99999, 'V.orphan', '孤儿') "
            "SET IDENTITY_INSERT t_Supplier OFF");
        const auto errors = outcome.errors();
        return std::any_of(errors.begin(), errors.end(), [](const Diagnostic& d) { return d.native == 547; });
    }

    // Makes the target's t_Item row of the source's first supplier a
    // customer: replacing the suppliers' items then fails on its key.
    static void blockFirstSupplierItem() { execute("UPDATE t_Item SET FItemClassID = 1 WHERE FItemID = 701"); }

    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& row : list.rows()) out.push_back(std::to_string(row.icon) + " " + row.name + " " + row.status);
        return out;
    }

    std::string boxTexts() const {
        std::string all;
        for (const auto& box : boxes.boxes()) all += box.text + "\n----\n";
        return all;
    }

    // The ANSI code page UTF-8: every character of the sample sets is
    // written as it stands.
    ScopedLocale locale{"zh_CN.UTF-8"};
};

TEST_F(TransferTest, ReplaceModeMakesEachSelectedItemEqualToTheSource) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.ReplaceMode = true;
    state.Options.SaveDBFill = true;
    select({1, 4, 8, 9});
    const TargetState before = targetState();
    const std::size_t audited = auditRows();
    const std::string otherItems = " WHERE FItemClassID IN (1, 2, 3, 5, 6)";
    const auto otherItemsBefore = tableRows(kTarget, "t_Item", otherItems);

    action.StartTransfering();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"2 供应商资料 传输完毕", "2 物料资料 传输完毕",
                                                    "2 计量单位 传输完毕", "2 会计科目 传输完毕"}))
        << boxTexts();
    // The last item's script ran whole: its bar ends at its batch count.
    EXPECT_GT(action.StatementCount, 0);
    EXPECT_EQ(bar.value(), action.StatementCount);
    EXPECT_EQ(bar.maximum(), action.StatementCount);
    for (const int item : {1, 4, 8, 9})
        for (const ItemTable& t : itemTables(item)) {
            SCOPED_TRACE(std::string(t.table) + t.where);
            EXPECT_EQ(rowDifference(tableRows(kSource, t.table, t.where), tableRows(kTarget, t.table, t.where)),
                      std::vector<std::string>{});
        }
    // Other items and the business rows are untouched.
    for (const char* table : {"t_Organization", "t_Stock", "t_Department", "ICBOM", "t_Price", "ICStockBill"})
        EXPECT_EQ(rowDifference(before.tables.at(table), tableRows(kTarget, table)), std::vector<std::string>{})
            << table;
    EXPECT_EQ(rowDifference(otherItemsBefore, tableRows(kTarget, "t_Item", otherItems)), std::vector<std::string>{});

    EXPECT_EQ(targetState().foreignKeys, before.foreignKeys);

    // Counters: raised where behind the keys, never lowered where ahead.
    EXPECT_EQ(rows(kTarget,
                   "SELECT FName, FNext FROM t_Identity WHERE FName IN ('t_ICItem', 't_Item', 't_Account') "
                   "ORDER BY FName"),
              (std::vector<std::string>{"t_Account|35", "t_ICItem|346", "t_Item|3000"}));

    // The fixed batches: the source's NULL department accounts are 0
    // although departments were not selected; every target partner has the
    // target's status entry.
    EXPECT_EQ(rows(kSource, "SELECT Count(*) FROM t_Department WHERE FAcctID IS NULL"),
              (std::vector<std::string>{"0"}));
    const std::string status = rows(kTarget, "SELECT FInterID FROM t_SubMessage WHERE FID='ZT01' AND FTypeID=310")[0];
    for (const char* partner : {"t_Supplier", "t_Organization"})
        for (const std::string& value : rows(kTarget, std::string("SELECT FStatus FROM ") + partner))
            EXPECT_EQ(value, status) << partner;
    EXPECT_EQ(auditRows(), audited);              // the trigger was off while suppliers were copied
    EXPECT_EQ(auditRowsAfterANewSupplier(), 1u);  // and is on again
    EXPECT_TRUE(orphanSupplierRefused());         // and so are the constraints

    // The archive holds the four scripts in run order; no script is left.
    const std::string archive = readTextFile(state.DbFilePath);
    std::vector<std::size_t> at;
    for (const char* first : {"Delete t_Supplier", "Delete t_ICItem", "Delete t_MeasureUnit", "Delete t_Account"})
        at.push_back(archive.find(first));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos);
    EXPECT_EQ(listFiles(folder.path()).size(), 1u);
}

TEST_F(TransferTest, AppendModeAddsOnlyMissingRowsAndASecondAppendChangesNothing) {
    OrvoBIE::shared().Options.AppendMode = true;
    select({1, 4, 8, 9});
    std::map<std::string, std::vector<std::string>> expected;
    for (const int item : {1, 4, 8, 9})
        for (const ItemTable& t : itemTables(item)) {
            const KeyedRows target = read(kTarget, t.table, t.where);
            std::set<std::string> numbers;
            for (const auto& [number, line] : target) numbers.insert(number);
            KeyedRows merged = target;
            for (const auto& row : read(kSource, t.table, t.where))
                if (!numbers.contains(row.first)) merged.push_back(row);
            expected[std::string(t.table) + t.where] = sortedLines(merged);
        }

    action.StartTransfering();
    EXPECT_EQ(list.rows().size(), 4u);
    for (const auto& row : list.rows()) EXPECT_EQ(row.icon, ui::icon::ExecOK) << row.name << boxTexts();
    const TargetState once = targetState();
    for (const int item : {1, 4, 8, 9})
        for (const ItemTable& t : itemTables(item)) {
            SCOPED_TRACE(std::string(t.table) + t.where);
            EXPECT_EQ(rowDifference(expected.at(std::string(t.table) + t.where), tableRows(kTarget, t.table, t.where)),
                      std::vector<std::string>{});
        }

    OrvoBIEAction again;
    again.StartTransfering();
    expectUnchanged(once, targetState());
}

TEST_F(TransferTest, VerifyModeReplacesTheItemsRowsBehindGuards) {
    OrvoBIE::shared().Options.VerifyMode = true;
    select({1});
    action.StartTransfering();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"2 供应商资料 传输完毕"})) << boxTexts();
    for (const ItemTable& t : itemTables(1))
        EXPECT_EQ(rowDifference(tableRows(kSource, t.table, t.where), tableRows(kTarget, t.table, t.where)),
                  std::vector<std::string>{})
            << t.table;
}

// A failed batch marks its item alone; the next item runs with ErrorFlag
// clear and succeeds. Without prompts the failed row is left out and the
// rest commits: its counters cover the committed rows as the clean item's do.
TEST_F(TransferTest, AFailedBatchMarksOnlyItsItem) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.ReplaceMode = true;
    blockFirstSupplierItem();
    execute(
        "UPDATE t_Identity SET FNext = 1 WHERE FName = 't_Supplier' DELETE FROM t_Identity WHERE FName = 't_Stock'");
    select({1, 3});
    action.StartTransfering();
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"3 供应商资料 传输完毕，但有遗漏：1 行未能传入", "2 仓库资料 传输完毕"}))
        << boxTexts();
    EXPECT_EQ(state.ErrorFlag, 0);
    EXPECT_TRUE(boxes.boxes().empty()) << boxTexts();  // ShowErr off
    EXPECT_EQ(rows(kTarget,
                   "SELECT FName, FNext FROM t_Identity WHERE FName IN ('t_Supplier', 't_Stock') "
                   "ORDER BY FName"),
              (std::vector<std::string>{"t_Stock|413", "t_Supplier|736"}));
    EXPECT_FALSE(fileExists(state.DbFilePath));
    EXPECT_TRUE(listFiles(folder.path()).empty());
}

// Abort ends the item and leaves the target exactly as before it: rows,
// foreign keys, constraints that check, the trigger that fires, and
// IDENTITY_INSERT off, so that the next item succeeds.
TEST_F(TransferTest, AbortEndsOnlyTheCurrentItemAndLeavesTheTargetAsItWas) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.ReplaceMode = true;
    state.Options.ShowErr = true;
    state.Options.SaveDBFill = true;
    blockFirstSupplierItem();
    select({1, 3});
    // What the stock item changes, and the counters, are not the aborted
    // item's.
    const std::set<std::string> stockItem = {"t_Stock", "t_Identity"};
    const std::string notStock = " WHERE FItemClassID <> 5";
    const TargetState before = targetState(stockItem, notStock);
    const std::size_t audited = auditRows();
    boxes.queue(ui::Answer::Abort);

    action.pbOrvoBase(nullptr);  // the item runs with no progress bar too
    action.StartTransfering();

    EXPECT_EQ(statuses(), (std::vector<std::string>{"3 供应商资料 错误发生，传输中止，已全部回滚，目标数据库未改动",
                                                    "2 仓库资料 传输完毕"}))
        << boxTexts();
    ASSERT_EQ(boxes.boxes().size(), 1u) << boxTexts();
    EXPECT_EQ(boxes.boxes()[0].style, 50);
    EXPECT_EQ(pump.count(), 4);  // after each row and each item; no bar, no pumps per batch
    expectUnchanged(before, targetState(stockItem, notStock));
    EXPECT_EQ(auditRows(), audited);
    EXPECT_EQ(auditRowsAfterANewSupplier(), 1u);
    EXPECT_TRUE(orphanSupplierRefused());
    EXPECT_NE(readTextFile(state.DbFilePath).find("Delete t_Supplier"), std::string::npos);
}

}  // namespace
}  // namespace orvo::test
