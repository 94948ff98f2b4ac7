// Result sets: COLMETADATA and ROW for every sandbox type.
//
// Type mapping (TYPE_INFO on the wire):
//   int/smallint/tinyint/bigint  INTN 4/2/1/8     bit            BITN 1
//   real/float                   FLTN 4/8         money/smallmoney MONEYN 8/4
//   decimal/numeric  DECIMALN/NUMERICN, byte length from the precision
//   datetime/smalldatetime       DATETIMN 8/4
//   char/varchar     BIGCHAR/BIGVARCHAR + collation, values in its code page
//   nchar/nvarchar   NCHAR/NVARCHAR + collation, length in bytes, UTF-16LE
//   text/ntext/image TEXT/NTEXT/IMAGE + table name, text pointer in rows
//   binary/varbinary BIGBINARY/BIGVARBINARY   timestamp BIGBINARY 8, user type 80
//   uniqueidentifier GUID 16
//   varchar(max)/nvarchar(max)/varbinary(max)  BIGVARCHAR/NVARCHAR/
//                    BIGVARBINARY of length 0xFFFF, values in PLP chunks
//                    (from TDS 7.2; older clients get text/ntext/image)
//   date/time/datetime2/datetimeoffset  DATEN/TIMEN/DATETIME2N/
//                    DATETIMEOFFSETN with the scale (from TDS 7.3)
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sandbox/tds/version.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/collation.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox::tds {

enum class Updateable : std::uint8_t { ReadOnly = 0, ReadWrite = 1, Unknown = 2 };

struct ColumnInfo {
    std::string name;  // may be empty
    SqlType type;
    bool nullable = true;
    bool identity = false;
    bool computed = false;
    Updateable updateable = Updateable::Unknown;
    Collation collation;  // char-family and text columns
    std::string table;    // text/ntext/image: the base table, may be empty

    // A column as SQL Server describes it in a SELECT: a base-table column
    // is marked Unknown (FreeTDS reads that bit as "writable"), identity and
    // timestamp columns and expressions (no TABLE) read-only.
    static ColumnInfo of(std::string name, SqlType type, bool nullable, bool identity, std::string table,
                         Collation collation);
};

// The type a client speaking VERSION receives for a column of TYPE: the
// (max) types reach clients before TDS 7.2 as text, ntext and image, with
// the same values; date, time, datetime2 and datetimeoffset reach clients
// before TDS 7.3 as nvarchar text (see clientValue).
SqlType clientType(const SqlType& type, TdsVersion version);

// VALUE of TYPE as a client speaking VERSION receives it (clientType).
Value clientValue(const Value& value, const SqlType& type, TdsVersion version);

// The ColumnData flags word of COLUMN.
std::uint16_t columnFlags(const ColumnInfo& column);

// COLMETADATA for COLUMNS; no columns gives the "no metadata" count 0xFFFF.
// Throws TdsError(BadValue) for a type length the wire cannot carry
// (char/binary above 8000 bytes, nchar above 4000 characters).
void encodeColMetadata(ByteWriter& out, std::span<const ColumnInfo> columns, TdsVersion version);

// ROW with VALUES in the order of COLUMNS. char/nchar/binary values shorter
// than the declared length are padded as SQL Server stores them. Throws
// TdsError(BadValue) when a value's alternative does not belong to its
// column's type, a non-NULL value is out of range for its type, or the
// counts differ.
void encodeRow(ByteWriter& out, std::span<const ColumnInfo> columns, std::span<const Value> values);

}  // namespace orvo::sandbox::tds
