// How each sandbox type travels: its TDS wire type and TYPE_INFO length.
// Shared by the COLMETADATA and ROW encoders; internal to the codec.
#pragma once

#include <cstdint>
#include <string>

#include "sandbox/tds/result_set.h"

namespace orvo::sandbox::tds::wire {

enum WireType : std::uint8_t {
    kImage = 0x22,
    kText = 0x23,
    kGuid = 0x24,
    kIntN = 0x26,
    kNText = 0x63,
    kBitN = 0x68,
    kDecimalN = 0x6A,
    kNumericN = 0x6C,
    kFltN = 0x6D,
    kMoneyN = 0x6E,
    kDateTimeN = 0x6F,
    kBigVarBinary = 0xA5,
    kBigVarChar = 0xA7,
    kBigBinary = 0xAD,
    kBigChar = 0xAF,
    kNVarChar = 0xE7,
    kNChar = 0xEF,
};

// The wire type and the length its TYPE_INFO states (value bytes for the
// BYTELEN types, maximum bytes otherwise).
struct WireShape {
    WireType type;
    std::uint32_t length;
};

// Throws TdsError(BadValue) naming COLUMN.
[[noreturn]] void badValue(const ColumnInfo& column, const std::string& what);

// COLUMN's shape. Throws TdsError(BadValue) for a length, precision or
// scale that the wire cannot carry.
WireShape shapeOf(const ColumnInfo& column);

bool isLob(WireType t);          // text, ntext, image: text pointer and LONG length
bool hasCollation(WireType t);   // char and nchar families, text, ntext
bool isShortLength(WireType t);  // USHORT length, 0xFFFF for NULL

// TYPE_INFO length of the (max) types; their values travel as PLP chunks.
inline constexpr std::uint32_t kPlpLength = 0xFFFF;
inline bool isPlp(const WireShape& shape) { return isShortLength(shape.type) && shape.length == kPlpLength; }

}  // namespace orvo::sandbox::tds::wire
