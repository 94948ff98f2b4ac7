// A result set held wholly in memory (the client-side cursor): every row is
// fetched before the caller sees the first one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/ado_type.h"
#include "core/db/variant.h"

namespace orvo::db {

class Recordset;

// One value as fetched, with its length in bytes (0 for Null and for a
// zero-length value): 2 per UTF-16 unit for the Unicode kinds, the UTF-8
// length for the other text kinds, the defined size for fixed-size kinds.
struct Cell {
    Variant value;
    std::int32_t actualSize = 0;
};

// A column of a record set, seen at the record set's current row. A view:
// valid while the record set lives.
class Field {
public:
    Field(const Recordset& recordset, std::size_t index) : recordset_(&recordset), index_(index) {}

    const std::string& Name() const { return info().name; }
    int Type() const { return info().type; }
    std::int32_t DefinedSize() const { return info().definedSize; }
    std::uint8_t Precision() const { return info().precision; }
    std::uint8_t NumericScale() const { return info().numericScale; }
    std::int32_t Attributes() const { return info().attributes; }
    // The current row's value and its length; DbError 3021 at BOF or EOF.
    const Variant& Value() const;
    std::int32_t ActualSize() const;

private:
    const ColumnInfo& info() const;
    const Cell& cell() const;

    const Recordset* recordset_;
    std::size_t index_;
};

// The record set's columns, by position from 0 or by name (compared
// without regard to ASCII letter case). An unknown name or position
// throws DbError 3265.
class FieldList {
public:
    explicit FieldList(const Recordset& recordset) : recordset_(&recordset) {}
    std::int32_t Count() const;
    Field Item(std::size_t position) const;
    Field Item(std::string_view name) const;
    Field operator[](std::size_t position) const { return Item(position); }
    Field operator[](std::string_view name) const { return Item(name); }

private:
    const Recordset* recordset_;
};

class Recordset {
public:
    // A closed record set: what a statement without rows gives. Every
    // navigation on it throws DbError 3704.
    Recordset() = default;
    Recordset(std::vector<ColumnInfo> columns, std::vector<std::vector<Cell>> rows);

    // 1 when the record set came from a statement that yields rows.
    int State() const { return open_ ? 1 : 0; }
    bool Bof() const;
    bool Eof() const;
    void MoveFirst();
    // DbError 3021 when already at EOF.
    void MoveNext();
    std::int32_t RecordCount() const;
    FieldList Fields() const;
    Field Fields(std::size_t position) const { return Fields().Item(position); }
    Field Fields(std::string_view name) const { return Fields().Item(name); }

private:
    friend class Field;
    friend class FieldList;
    void requireOpen() const;

    bool open_ = false;
    std::vector<ColumnInfo> columns_;
    std::vector<std::vector<Cell>> rows_;
    std::size_t position_ = 0;
};

}  // namespace orvo::db
