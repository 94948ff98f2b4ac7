/*
 * Builds the account test databases on a sandbox server over ODBC. Fixture SQL scripts are split
 * into GO-separated batches and run in turn, with the first server error thrown as an exception.
 * loadAccountSet drops and recreates a database, then runs four scripts in a fixed order.
 * generateMaterials appends numbered rows to t_Item and t_ICItem in large batches. profileDatabase
 * creates a database holding only a two-row t_SystemProfile.
 */
#include "tests/support/account_sets.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace orvo::test {
namespace {

std::filesystem::path fixture(const std::string& name) { return sourcePath("tests/fixtures/accounts") / name; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The file is read in binary, so carriage returns reach the splitter unchanged; trimmed strips
    // them when testing for GO.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trimmed(std::string_view line) {
    const auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return std::string(line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1));
}

// OR-ing 0x20 lowercases an ASCII letter, so only go, GO, Go and gO match.
bool isGo(const std::string& line) { return line.size() == 2 && (line[0] | 0x20) == 'g' && (line[1] | 0x20) == 'o'; }

// Runs BATCH; a failure throws with WHERE and the server's first error.
void runBatch(OdbcConnection& connection, const std::string& batch, const std::string& where) {
    const BatchOutcome outcome = connection.run(batch);
    const std::vector<Diagnostic> errors = outcome.errors();
    // A batch counts as failed when the outcome says so or when any error came back.
    if (!outcome.failed && errors.empty()) return;
    const std::string text = errors.empty() ? std::string("failed without a message") : errors.front().serverText();
    // Only the batch's first 400 characters go into the exception text.
    throw std::runtime_error(where + ": " + text + "\n" + batch.substr(0, 400));
}

// The single value of QUERY's first row, or nothing for NULL or no row.
std::optional<std::string> scalar(OdbcConnection& connection, const std::string& query) {
    const auto rows = connection.query(query);
    if (rows.empty() || rows.front().empty()) return std::nullopt;
    return rows.front().front();
}

// Empty, and any value not listed, falls through to the empty data script.
std::string dataFile(AccountSet which) {
    switch (which) {
    case AccountSet::Source: return "source_data.sql";
    case AccountSet::Target: return "target_data.sql";
    case AccountSet::Empty: break;
    }
    return "empty_data.sql";
}

// Rows per INSERT (SQL Server's most for a VALUES list) and per batch.
constexpr int kRowsPerInsert = 1000;
// A 5000-row batch holds five INSERT statements per table.
constexpr int kRowsPerBatch = 5000;

}  // namespace

const std::vector<std::string>& accountTables() {
    // Built once on the first call and returned by reference from then on.
    static const std::vector<std::string> tables = {
        "t_SystemProfile", "t_Identity",     "t_Currency",  "t_SubMessage", "t_Settle",     "t_SetDL",     "t_ComInfo",
        "t_UnitGroup",     "t_MeasureUnit",  "t_Account",   "t_Item",       "t_Department", "t_Emp",       "t_Stock",
        "t_Exp",           "t_Organization", "t_Supplier",  "t_ICItem",     "ICBOMGroup",   "ICBOM",       "ICBOMChild",
        "ICBOMCircle",     "t_SupplyEntry",  "ICInventory", "t_Price",      "t_DisCount",   "ICStockBill",
    };
    return tables;
}

std::vector<std::string> scriptBatches(std::string_view script) {
    std::vector<std::string> batches;
    std::string batch;
    // Each line is kept as written, carriage return included, and gets a newline added. Only a
    // trimmed line equal to GO ends a batch, so text after the last GO is not returned, and two GO
    // lines in a row give an empty batch.
    while (!script.empty()) {
        const auto end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        if (isGo(trimmed(line))) {
            batches.push_back(std::move(batch));
            batch.clear();
        } else {
            batch.append(line).append("\n");
        }
    }
    return batches;
}

void runScriptFile(OdbcConnection& connection, const std::filesystem::path& path) {
    const std::vector<std::string> batches = scriptBatches(readFile(path));
    for (std::size_t i = 0; i < batches.size(); ++i)
        runBatch(connection, batches[i], path.filename().string() + " batch " + std::to_string(i + 1));
}

void loadAccountSet(SandboxProcess& sandbox, const std::string& database, AccountSet which) {
    {
        OdbcConnection master(sandbox.connectionString("master"));
        // A session whose client has just disconnected ends on the server a
        // moment later; until then the database counts as in use (3702).
        for (int attempt = 1;; ++attempt) {
            const std::vector<Diagnostic> errors = master.run("DROP DATABASE [" + database + "]").errors();
            const auto inUse = [](const Diagnostic& error) { return error.native == 3702; };
            // Up to 200 tries, 25 ms apart and about five seconds in all, wait for the in-use
            // error to clear. After that, the errors are checked below.
            if (attempt < 200 && std::any_of(errors.begin(), errors.end(), inUse)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                continue;
            }
            // 3701 is the only error let through here; any other throws.
            for (const Diagnostic& error : errors)
                if (error.native != 3701)
                    throw std::runtime_error("cannot drop " + database + ": " + error.serverText());
            break;
        }
        runBatch(master, "CREATE DATABASE [" + database + "]", "creating " + database);
    }
    OdbcConnection connection(sandbox.connectionString(database));
    // Scripts run in this order: schema, the chosen data, constraints, triggers.
    runScriptFile(connection, fixture("account_schema.sql"));
    runScriptFile(connection, fixture(dataFile(which)));
    runScriptFile(connection, fixture("account_constraints.sql"));
    runScriptFile(connection, fixture("account_triggers.sql"));
}

void generateMaterials(SandboxProcess& sandbox, const std::string& database, int count) {
    OdbcConnection connection(sandbox.connectionString(database));
    // Keys start one past the largest FItemID, or at 1 on an empty table. value() throws if no row
    // comes back.
    const long long first = std::stoll(scalar(connection, "SELECT IsNull(Max(FItemID), 0) + 1 FROM t_Item").value());
    // With no matching row, the word NULL is spliced into every VALUES row in place of an id.
    const std::string unit =
        scalar(connection, "SELECT Min(FMeasureUnitID) FROM t_MeasureUnit WHERE FMeasureUnitID > 0").value_or("NULL");
    const std::string account =
        scalar(connection, "SELECT Min(FAccountID) FROM t_Account WHERE FDetail = 1").value_or("NULL");

    // For example, a count of 12000 runs batches of 5000, 5000 and 2000 rows, and a count of zero
    // or less runs none.
    for (int done = 0; done < count; done += kRowsPerBatch) {
        const int rows = std::min(kRowsPerBatch, count - done);
        std::string items = "SET IDENTITY_INSERT t_Item ON\n";
        std::string materials = "SET IDENTITY_INSERT t_ICItem ON\n";
        for (int i = 0; i < rows; ++i) {
            // If first is 101 and done is 0, row 0 gets key 101 and number '9.101'. The same key
            // is the FItemID in both tables, so each material matches one t_Item row.
            const std::string key = std::to_string(first + done + i);
            const std::string number = "'9." + key + "'";
            const std::string name = "'物料 " + key + "'";
            // Every 1000th row opens a new INSERT header; the rows between are joined with commas.
            if (i % kRowsPerInsert == 0) {
                items +=
                    "INSERT INTO t_Item (FItemID, FItemClassID, FNumber, FName, FParentID, FLevel, FDetail, "
                    "FDeleted) VALUES\n";
                materials +=
                    "INSERT INTO t_ICItem (FItemID, FNumber, FName, FModel, FSpec, FHelpCode, FErpClsID, "
                    "FUnitID, FAcctID, FPrice, FOrderPrice, FWeight, FSafeQty, FIsBatch, FCreateDate) VALUES\n";
            } else {
                items += ",\n";
                materials += ",\n";
            }
            items += "(" + key + ", 4, " + number + ", " + name + ", 0, 1, 1, 0)";
            materials += "(" + key + ", " + number + ", " + name + ", 'M" + std::to_string(i % 97) + "×" +
                         std::to_string(i % 13) + "', N'규격 " + key + "', '9" + key + "', " +
                         std::to_string(1 + i % 3) + ", " + unit + ", " + account + ", " + std::to_string(i % 1000) +
                         ".25, " + std::to_string(i % 500) + ".125, 0.5, 10.0000, " + std::to_string(i % 2) +
                         ", '20230305 14:30:00')";
            // A newline closes each VALUES list at its 1000th row or at the batch's last row,
            // before the next header or the IDENTITY_INSERT OFF line.
            if (i % kRowsPerInsert == kRowsPerInsert - 1 || i == rows - 1) {
                items += "\n";
                materials += "\n";
            }
        }
        items += "SET IDENTITY_INSERT t_Item OFF\n";
        materials += "SET IDENTITY_INSERT t_ICItem OFF\n";
        const std::string where = "generating materials from " + std::to_string(first + done);
        // Each pass inserts the t_Item rows before their t_ICItem rows.
        runBatch(connection, items, where);
        runBatch(connection, materials, where);
    }
}

void profileDatabase(SandboxProcess& sandbox, const std::string& database, const char* version, const char* icClosed) {
    // The results of this CREATE and of the DROP below are not checked.
    OdbcConnection(sandbox.connectionString("master")).run("CREATE DATABASE [" + database + "]");
    OdbcConnection connection(sandbox.connectionString(database));
    connection.run("DROP TABLE t_SystemProfile");
    connection.query(
        "CREATE TABLE t_SystemProfile (FCategory varchar(30) NOT NULL, FKey varchar(30) NOT NULL, "
        "FValue varchar(255) NULL)");
    // Both INSERTs go in one batch, with version and icClosed placed inside quoted literals.
    connection.query(std::string("INSERT INTO t_SystemProfile VALUES ('Base', 'Version', '") + version +
                     "') INSERT INTO t_SystemProfile VALUES ('IC', 'ICClosed', '" + icClosed + "')");
}

}  // namespace orvo::test
