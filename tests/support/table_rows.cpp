#include "tests/support/table_rows.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "tests/support/odbc_client.h"

namespace orvo::test {

KeyedRows readKeyedRows(SandboxProcess& sandbox, const std::string& database, const std::string& table,
                        const std::string& where) {
    OdbcConnection connection(sandbox.connectionString(database));
    const BatchOutcome outcome = connection.run("SELECT * FROM " + table + where);
    if (outcome.failed || outcome.results.empty()) throw std::runtime_error("cannot read " + table);
    const TextResult& result = outcome.results.front();
    KeyedRows out;
    for (const auto& row : result.rows) {
        std::string number, line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string& column = result.columns[i];
            if (column == "FNumber") number = row[i].value_or("NULL");
            if (column == "FStamp" || column == "FStatus") continue;
            const std::string value = row[i].value_or(" ");
            line += (value == " " || value.empty() ? std::string("NULL") : value) + "|";
        }
        out.emplace_back(number, line);
    }
    return out;
}

std::vector<std::string> sortedLines(const KeyedRows& rows) {
    std::vector<std::string> out;
    for (const auto& [number, line] : rows) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> tableRows(SandboxProcess& sandbox, const std::string& database, const std::string& table,
                                   const std::string& where) {
    return sortedLines(readKeyedRows(sandbox, database, table, where));
}

std::vector<std::string> rowDifference(const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual) {
    std::vector<std::string> missing, extra, out;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    for (const std::string& row : missing) out.push_back("- " + row);
    for (const std::string& row : extra) out.push_back("+ " + row);
    return out;
}

std::vector<ItemTable> itemTables(int item) {
    switch (item) {
    case 1: return {{"t_Supplier", ""}, {"t_Item", " WHERE FItemClassID=8"}};
    case 3: return {{"t_Stock", ""}, {"t_Item", " WHERE FItemClassID=5"}};
    case 4: return {{"t_ICItem", ""}, {"t_Item", " WHERE FItemClassID=4"}};
    case 5: return {{"ICBOM", ""}, {"ICBOMChild", ""}, {"ICBOMCircle", ""}, {"ICBOMGroup", ""}};
    case 8:
        return {{"t_MeasureUnit", " WHERE FMeasureUnitID>0"},
                {"t_Item", " WHERE FItemClassID=7"},
                {"t_UnitGroup", " WHERE FUnitGroupID>0"}};
    case 9: return {{"t_Account", ""}};
    }
    return {};
}

}  // namespace orvo::test
