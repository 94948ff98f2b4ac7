#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/texts.h"
#include "core/db/db_error.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "core/ui/message_service.h"

namespace orvo {
namespace {

std::string probeStatement() {
    std::string probe;
    for (const char* line : catalogue::texts::kProbeLines) probe += std::string(line) + texts::kCrLf;
    return probe;
}

// The items of an older catalogue as "FInterID FName", as far as its rows
// read; false when there is no such table.
bool readOlderItems(db::Connection& source, std::vector<std::string>& items) {
    try {
        db::Recordset rows = source.Execute(catalogue::texts::kSelectOlder);
        if (rows.State() != db::adStateOpen) return true;
        for (; !rows.Eof(); rows.MoveNext()) {
            std::string item;
            try {
                item = rows.Fields("FInterID").Value().toText() + " " + rows.Fields("FName").Value().toText();
            } catch (const Failure&) {
                item = "?";
            }
            items.push_back(item);
        }
        return true;
    } catch (const Failure&) {
        return false;
    }
}

db::Cell textCell(std::string text) {
    const auto size = static_cast<std::int32_t>(text.size());
    return {db::Variant(std::move(text)), size};
}

db::Cell integerCell(long long value) { return {db::Variant(static_cast<std::int64_t>(value)), 4}; }

// The values of one VALUES line of the installation script: integers and
// quoted texts (quotes doubled inside), separated by commas.
std::vector<db::Cell> valuesOf(std::string_view line) {
    line.remove_prefix(line.find('(') + 1);
    line.remove_suffix(line.size() - line.rfind(')'));
    std::vector<db::Cell> cells;
    for (std::size_t i = 0; i <= line.size();) {
        if (i < line.size() && line[i] == '\'') {
            std::string text;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\'' && (i + 1 >= line.size() || line[i + 1] != '\'')) break;
                if (line[i] == '\'') ++i;
                text += line[i];
            }
            cells.push_back(textCell(std::move(text)));
            i += 2;  // the closing quote and the comma
        } else {
            const std::size_t comma = std::min(line.find(',', i), line.size());
            cells.push_back(integerCell(std::stoll(std::string(line.substr(i, comma - i)))));
            i = comma + 1;
        }
    }
    return cells;
}

}  // namespace

db::Recordset DefaultCatalogueRows() {
    std::string_view header = catalogue::texts::kInsertHeader;
    header.remove_prefix(header.find('(') + 1);
    header.remove_suffix(1);
    const std::vector<db::Cell> first = valuesOf(catalogue::texts::kDefaultRows[0]);
    std::vector<db::ColumnInfo> columns;
    for (std::size_t at = 0; at <= header.size();) {
        const std::size_t comma = std::min(header.find(',', at), header.size());
        db::ColumnInfo column;
        column.name = std::string(header.substr(at, comma - at));
        const bool number = first[columns.size()].value.get<std::int64_t>() != nullptr;
        column.type = number ? db::adInteger : db::adVarChar;
        column.fetch = number ? db::FetchAs::Integer : db::FetchAs::NarrowText;
        columns.push_back(std::move(column));
        at = comma + 1;
    }
    std::vector<std::vector<db::Cell>> rows;
    for (const char* line : catalogue::texts::kDefaultRows) rows.push_back(valuesOf(line));
    return db::Recordset(std::move(columns), std::move(rows));
}

std::optional<db::Recordset> OpenCatalogue(bool install, CatalogueOrigin* origin, const InstallConsent& consent) {
    OrvoBIE& state = OrvoBIE::shared();
    CatalogueOrigin found;
    try {
        if (!state.SourceConn) throw db::errors::objectClosed("Connection");
        const db::Recordset probe = state.SourceConn->Execute(probeStatement());
        if (probe.Bof()) {
            found.olderLayout = readOlderItems(*state.SourceConn, found.olderItems);
            if (!install) {
                found.kind = CatalogueOrigin::Kind::Defaults;
                if (origin) *origin = found;
                return DefaultCatalogueRows();
            }
            found.kind = found.olderLayout ? CatalogueOrigin::Kind::Replaced : CatalogueOrigin::Kind::Installed;
            if (consent && !consent(found)) return std::nullopt;
            InstallCatalogue();
        }
        db::Recordset rows = state.SourceConn->Execute(catalogue::texts::kSelectRows);
        if (const std::optional<std::string> refusal = catalogueRefusal(rows)) {
            ShowMessage(*refusal, ui::style::Information);
            return std::nullopt;
        }
        if (origin) *origin = found;
        return rows;
    } catch (const Failure& failure) {
        reportFailure(failure);
        return std::nullopt;
    }
}

}  // namespace orvo
