#include "core/db/recordset.h"

#include <algorithm>

#include "core/db/ascii.h"
#include "core/db/db_error.h"

namespace orvo::db {
namespace {

constexpr const char* kRecordsetSource = "OrvoBaseImpExp.Recordset";
constexpr const char* kFieldSource = "OrvoBaseImpExp.Field";

}  // namespace

const ColumnInfo& Field::info() const { return recordset_->columns_[index_]; }

const Cell& Field::cell() const {
    if (recordset_->Eof()) throw errors::noCurrentRecord(kFieldSource);
    return recordset_->rows_[recordset_->position_][index_];
}

const Variant& Field::Value() const { return cell().value; }
std::int32_t Field::ActualSize() const { return cell().actualSize; }

std::int32_t FieldList::Count() const {
    recordset_->requireOpen();
    return static_cast<std::int32_t>(recordset_->columns_.size());
}

Field FieldList::Item(std::size_t position) const {
    recordset_->requireOpen();
    if (position >= recordset_->columns_.size()) throw errors::itemNotFound(kRecordsetSource);
    return Field(*recordset_, position);
}

Field FieldList::Item(std::string_view name) const {
    recordset_->requireOpen();
    const auto& columns = recordset_->columns_;
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const ColumnInfo& c) { return equalsIgnoringCase(c.name, name); });
    if (found == columns.end()) throw errors::itemNotFound(kRecordsetSource);
    return Field(*recordset_, static_cast<std::size_t>(found - columns.begin()));
}

Recordset::Recordset(std::vector<ColumnInfo> columns, std::vector<std::vector<Cell>> rows)
    : open_(true), columns_(std::move(columns)), rows_(std::move(rows)) {}

void Recordset::requireOpen() const {
    if (!open_) throw errors::objectClosed(kRecordsetSource);
}

bool Recordset::Bof() const {
    requireOpen();
    return rows_.empty();
}

bool Recordset::Eof() const {
    requireOpen();
    return position_ >= rows_.size();
}

void Recordset::MoveFirst() {
    requireOpen();
    position_ = 0;
}

void Recordset::MoveNext() {
    if (Eof()) throw errors::noCurrentRecord(kRecordsetSource);
    ++position_;
}

std::int32_t Recordset::RecordCount() const {
    requireOpen();
    return static_cast<std::int32_t>(rows_.size());
}

FieldList Recordset::Fields() const { return FieldList(*this); }

}  // namespace orvo::db
