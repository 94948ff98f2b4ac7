// The catalog views sysobjects, syscolumns and sysdatabases, with SQL
// Server 2000's column sets, computed from the catalog and the engine's
// database list when a statement reads them.
#include "sandbox/sql/system_views.h"

#include <ctime>

#include "sandbox/sql/lexer.h"
#include "sandbox/types/datetime.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

Column column(std::string name, SqlType type, bool nullable = false) {
    return Column{std::move(name), type, nullable, false, {}};
}

const SqlType kSysname{TypeId::NVarChar, 128};
const SqlType kInt{TypeId::Int};
const SqlType kSmallInt{TypeId::SmallInt};
const SqlType kTinyInt{TypeId::TinyInt};
const SqlType kChar2{TypeId::Char, 2};
const SqlType kDateTime{TypeId::DateTime};

std::vector<Column> objectColumns() {
    return {column("name", kSysname),
            column("id", kInt),
            column("xtype", kChar2),
            column("uid", kSmallInt, true),
            column("info", kSmallInt, true),
            column("status", kInt, true),
            column("base_schema_ver", kInt, true),
            column("replinfo", kInt, true),
            column("parent_obj", kInt),
            column("crdate", kDateTime),
            column("ftcatid", kSmallInt, true),
            column("schema_ver", kInt, true),
            column("stats_schema_ver", kInt, true),
            column("type", kChar2, true),
            column("userstat", kSmallInt, true),
            column("sysstat", kSmallInt, true),
            column("indexdel", kSmallInt, true),
            column("refdate", kDateTime),
            column("version", kInt, true),
            column("deltrig", kInt, true),
            column("instrig", kInt, true),
            column("updtrig", kInt, true),
            column("seltrig", kInt, true),
            column("category", kInt, true),
            column("cache", kSmallInt, true)};
}

std::vector<Column> columnColumns() {
    return {column("name", kSysname, true),
            column("id", kInt),
            column("xtype", kTinyInt),
            column("typestat", kTinyInt, true),
            column("xusertype", kSmallInt, true),
            column("length", kSmallInt),
            column("xprec", kTinyInt),
            column("xscale", kTinyInt),
            column("colid", kSmallInt),
            column("xoffset", kSmallInt, true),
            column("bitpos", kTinyInt, true),
            column("reserved", kTinyInt, true),
            column("colstat", kSmallInt, true),
            column("cdefault", kInt),
            column("domain", kInt),
            column("number", kSmallInt, true),
            column("colorder", kSmallInt, true),
            column("autoval", {TypeId::VarBinary, 255}, true),
            column("offset", kSmallInt, true),
            column("collationid", kInt, true),
            column("language", kInt, true),
            column("status", kTinyInt, true),
            column("type", kTinyInt),
            column("usertype", kSmallInt, true),
            column("printfmt", {TypeId::VarChar, 255}, true),
            column("prec", kSmallInt, true),
            column("scale", kInt, true),
            column("iscomputed", kInt, true),
            column("isoutparam", kInt, true),
            column("isnullable", kInt, true),
            column("collation", kSysname, true),
            column("tdscollation", {TypeId::Binary, 5}, true)};
}

std::vector<Column> databaseColumns() {
    return {column("name", kSysname, true),
            column("dbid", kSmallInt, true),
            column("sid", {TypeId::VarBinary, 85}, true),
            column("mode", kSmallInt, true),
            column("status", kInt, true),
            column("status2", kInt, true),
            column("crdate", kDateTime),
            column("reserved", kDateTime, true),
            column("category", kInt, true),
            column("cmptlevel", kTinyInt, true),
            column("filename", {TypeId::NVarChar, 260}, true),
            column("version", kSmallInt, true)};
}

std::shared_ptr<const TableInfo> makeView(SystemView view, std::string name, const std::vector<Column>& columns) {
    auto table = std::make_shared<TableInfo>();
    table->name = std::move(name);
    table->owner = "sys";
    table->view = view;
    for (const Column& c : columns) table->columns.push_back(ColumnInfo{c.name, c.type, c.nullable, false, {}, {}, {}});
    return table;
}

// How syscolumns describes a type: SQL Server's type codes, its storage
// length and its ODBC precision and scale. PREC and SCALE: kNoValue for
// NULL. The (max) types have length and precision -1.
struct TypeCodes {
    std::int64_t xtype, type, nullableType, usertype, length, xprec, xscale, prec, scale;
};

std::int64_t decimalBytes(int precision) {
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

constexpr std::int64_t kNoValue = INT64_MIN;

// Storage length of a time, datetime2 or datetimeoffset of T's digits of a
// second: 3 to 5 bytes of time and DATEBYTES more.
std::int64_t momentBytes(const SqlType& t, std::int64_t dateBytes) {
    return (t.scale <= 2 ? 3 : t.scale <= 4 ? 4 : 5) + dateBytes;
}

TypeCodes typeCodes(const SqlType& t) {
    const std::int64_t n = t.length;
    const std::int64_t digits = t.scale > 0 ? t.scale + 1 : 0;  // the point and the digits
    const std::int64_t bytes = isMaxType(t) ? -1 : 2 * n;       // of the Unicode kinds
    switch (t.id) {
    case TypeId::Int: return {56, 56, 38, 7, 4, 10, 0, 10, 0};
    case TypeId::SmallInt: return {52, 52, 38, 6, 2, 5, 0, 5, 0};
    case TypeId::TinyInt: return {48, 48, 38, 5, 1, 3, 0, 3, 0};
    case TypeId::BigInt: return {127, 63, 38, 0, 8, 19, 0, 19, 0};
    case TypeId::Bit: return {104, 50, 50, 16, 1, 1, 0, 1, 0};
    case TypeId::Real: return {59, 59, 109, 23, 4, 24, 0, 24, kNoValue};
    case TypeId::Float: return {62, 62, 109, 8, 8, 53, 0, 53, kNoValue};
    case TypeId::Money: return {60, 60, 110, 11, 8, 19, 4, 19, 4};
    case TypeId::SmallMoney: return {122, 122, 110, 21, 4, 10, 4, 10, 4};
    case TypeId::Decimal:
        return {106, 55, 106, 24, decimalBytes(t.precision), t.precision, t.scale, t.precision, t.scale};
    case TypeId::Numeric:
        return {108, 63, 108, 10, decimalBytes(t.precision), t.precision, t.scale, t.precision, t.scale};
    case TypeId::DateTime: return {61, 61, 111, 12, 8, 23, 3, 23, 3};
    case TypeId::SmallDateTime: return {58, 58, 111, 22, 4, 16, 0, 16, 0};
    case TypeId::Char: return {175, 47, 39, 1, n, 0, 0, n, kNoValue};
    case TypeId::VarChar: return {167, 39, 39, 2, n, 0, 0, n, kNoValue};
    case TypeId::Text: return {35, 35, 35, 19, 16, 0, 0, 0, kNoValue};
    case TypeId::NChar: return {239, 47, 39, 0, bytes, 0, 0, n, kNoValue};
    case TypeId::NVarChar: return {231, 39, 39, 0, bytes, 0, 0, n, kNoValue};
    case TypeId::NText: return {99, 35, 35, 0, 16, 0, 0, 0, kNoValue};
    case TypeId::Binary: return {173, 45, 37, 3, n, 0, 0, n, kNoValue};
    case TypeId::VarBinary: return {165, 37, 37, 4, n, 0, 0, n, kNoValue};
    case TypeId::Image: return {34, 34, 34, 20, 16, 0, 0, 0, kNoValue};
    case TypeId::Timestamp: return {189, 45, 45, 80, 8, 0, 0, 8, kNoValue};
    case TypeId::UniqueIdentifier: return {36, 37, 37, 0, 16, 0, 0, 16, kNoValue};
    case TypeId::Date: return {40, 0, 0, 0, 3, 10, 0, 10, 0};
    case TypeId::Time: return {41, 0, 0, 0, momentBytes(t, 0), 8 + digits, t.scale, 8 + digits, t.scale};
    case TypeId::DateTime2: return {42, 0, 0, 0, momentBytes(t, 3), 19 + digits, t.scale, 19 + digits, t.scale};
    case TypeId::DateTimeOffset: return {43, 0, 0, 0, momentBytes(t, 5), 26 + digits, t.scale, 26 + digits, t.scale};
    case TypeId::Xml: return {241, 0, 0, 0, -1, 0, 0, -1, kNoValue};
    }
    return {};
}

Value orNull(std::int64_t v) { return v == kNoValue ? Value{Null{}} : Value{v}; }

Value text(std::string s) { return Text{std::move(s)}; }

Value tdsCollation(const Collation& collation) {
    Bytes bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.data += static_cast<char>((collation.info >> shift) & 0xFF);
    bytes.data += static_cast<char>(collation.sortId);
    return bytes;
}

// One sysobjects row; the columns SQL Server fills with zeros for user
// objects are zero here.
std::vector<Value> objectRow(const std::string& name, std::int64_t id, const std::string& xtype,
                             const std::string& type, std::int64_t parent, std::int64_t status, std::int64_t created,
                             const std::int64_t (&triggers)[3]) {
    const Value date = localDateTime(created);
    return {text(name),      id,          text(xtype),     std::int64_t{1},
            std::int64_t{0}, status,      std::int64_t{0}, std::int64_t{0},
            parent,          date,        std::int64_t{0}, std::int64_t{0},
            std::int64_t{0}, text(type),  std::int64_t{0}, std::int64_t{0},
            std::int64_t{0}, date,        std::int64_t{0}, triggers[2],
            triggers[0],     triggers[1], std::int64_t{0}, std::int64_t{0},
            std::int64_t{0}};
}

// SQL Server 2000 marks a disabled trigger in sysobjects.status.
constexpr std::int64_t kTriggerDisabled = 0x800;

void objectRows(const Catalog& catalog, std::vector<std::vector<Value>>& rows) {
    const std::int64_t none[3] = {0, 0, 0};
    for (const auto& [folded, table] : catalog.tables()) {
        // The first insert, update and delete trigger of the table.
        std::int64_t first[3] = {0, 0, 0};
        for (const TriggerInfo& trigger : table->triggers)
            for (int e = 0; e < 3; ++e)
                if ((trigger.events & (1 << e)) && !first[e]) first[e] = dependentObjectId(trigger.name);
        rows.push_back(objectRow(table->name, table->id, "U ", "U ", 0, 0, table->created, first));
        for (const KeyInfo& key : table->keys)
            rows.push_back(objectRow(key.name, dependentObjectId(key.name), key.primary ? "PK" : "UQ", "K ", table->id,
                                     0, table->created, none));
        for (const ForeignKeyInfo& key : table->foreignKeys)
            rows.push_back(
                objectRow(key.name, dependentObjectId(key.name), "F ", "F ", table->id, 0, table->created, none));
        for (const CheckInfo& check : table->checks)
            rows.push_back(
                objectRow(check.name, dependentObjectId(check.name), "C ", "C ", table->id, 0, table->created, none));
        for (const ColumnInfo& c : table->columns)
            if (!c.defaultName.empty())
                rows.push_back(objectRow(c.defaultName, dependentObjectId(c.defaultName), "D ", "D ", table->id, 0,
                                         table->created, none));
        for (const TriggerInfo& trigger : table->triggers)
            rows.push_back(objectRow(trigger.name, dependentObjectId(trigger.name), "TR", "TR", table->id,
                                     trigger.enabled ? 0 : kTriggerDisabled, trigger.created, none));
    }
}

void columnRows(const Catalog& catalog, const Collation& collation, std::vector<std::vector<Value>>& rows) {
    for (const auto& [folded, table] : catalog.tables()) {
        for (std::size_t i = 0; i < table->columns.size(); ++i) {
            const ColumnInfo& c = table->columns[i];
            const TypeCodes t = typeCodes(c.type);
            const bool collated = isStringType(c.type.id);
            const std::int64_t colid = static_cast<std::int64_t>(i) + 1;
            const std::int64_t status = (c.nullable ? 0x08 : 0) | (c.identity ? 0x80 : 0);
            rows.push_back({text(c.name),
                            table->id,
                            t.xtype,
                            std::int64_t{0},
                            t.xtype,
                            t.length,
                            t.xprec,
                            t.xscale,
                            colid,
                            std::int64_t{0},
                            std::int64_t{0},
                            std::int64_t{0},
                            std::int64_t{c.identity ? 1 : 0},
                            c.defaultName.empty() ? std::int64_t{0} : dependentObjectId(c.defaultName),
                            std::int64_t{0},
                            std::int64_t{0},
                            colid,
                            Null{},
                            std::int64_t{0},
                            collated ? Value{static_cast<std::int64_t>(collation.info)} : Value{Null{}},
                            std::int64_t{0},
                            status,
                            c.nullable ? t.nullableType : t.type,
                            t.usertype,
                            Null{},
                            orNull(t.prec),
                            orNull(t.scale),
                            std::int64_t{0},
                            std::int64_t{0},
                            std::int64_t{c.nullable ? 1 : 0},
                            collated ? text(collation.name) : Value{Null{}},
                            collated ? tdsCollation(collation) : Value{Null{}}});
        }
    }
}

void databaseRows(const std::vector<DatabaseListing>& databases, std::vector<std::vector<Value>>& rows) {
    for (const DatabaseListing& d : databases) {
        rows.push_back({text(d.name), d.dbid, Bytes{std::string(1, '\x01')}, std::int64_t{0},
                        std::int64_t{d.dbid == 1 ? 24 : 16}, std::int64_t{1090519040}, localDateTime(d.created),
                        DateTime{}, std::int64_t{0}, std::int64_t{110}, text(d.file), std::int64_t{706}});
    }
}

}  // namespace

DateTime localDateTime(std::int64_t unixTime) {
    const auto t = static_cast<std::time_t>(unixTime);
    tm local{};
    localtime_r(&t, &local);
    return DateTime{daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                    static_cast<std::uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 300)};
}

bool isSystemViewName(std::string_view name) {
    const std::string folded = foldName(name);
    return folded == "sysobjects" || folded == "syscolumns" || folded == "sysdatabases";
}

std::shared_ptr<const TableInfo> findSystemView(const ObjectName& name, std::string_view currentDatabase) {
    static const auto objects = makeView(SystemView::Objects, "sysobjects", objectColumns());
    static const auto columns = makeView(SystemView::Columns, "syscolumns", columnColumns());
    static const auto databases = makeView(SystemView::Databases, "sysdatabases", databaseColumns());
    const std::string owner = foldName(name.owner);
    if (!owner.empty() && owner != "dbo" && owner != "sys") return nullptr;
    const std::string folded = foldName(name.name);
    const std::string database = foldName(name.database);
    if (folded == "sysdatabases" && (database.empty() || database == "master")) return databases;
    if (!database.empty() && database != foldName(currentDatabase)) return nullptr;
    if (folded == "sysobjects") return objects;
    if (folded == "syscolumns") return columns;
    return nullptr;
}

std::vector<std::vector<Value>> systemViewRows(SystemView view, const Catalog& catalog, const Collation& collation,
                                               const std::vector<DatabaseListing>& databases) {
    std::vector<std::vector<Value>> rows;
    switch (view) {
    case SystemView::Objects: objectRows(catalog, rows); break;
    case SystemView::Columns: columnRows(catalog, collation, rows); break;
    case SystemView::Databases: databaseRows(databases, rows); break;
    default: break;
    }
    return rows;
}

}  // namespace orvo::sandbox::sql
