// Conversion of values between SQL Server types with SQL Server's rules and
// errors.
#pragma once

#include <optional>
#include <string>

#include "sandbox/types/datetime.h"
#include "sandbox/types/error.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox {

enum class ConversionMode {
    Explicit,    // CAST/CONVERT: strings and binaries truncate silently
    Implicit,    // an operand converted by precedence: as Explicit, but the
                 // pairs SQL Server allows only explicitly fail with 257
    Assignment,  // INSERT/UPDATE/SET into a column or variable: implicit rules,
                 // and truncation of char/binary data fails with 8152
};

// Session state and statement details a conversion depends on.
struct ConversionSettings {
    int codePage = 936;  // code page of char-family values
    DateFormat dateFormat = DateFormat::Mdy;
    int style = 0;  // CONVERT's style, 0 without one
};

// Whether MODE allows converting FROM to TO at all, before any value is
// seen: nothing when it does; 529 (Explicit) or 206 (otherwise) for pairs SQL
// Server never converts (int to uniqueidentifier, datetime to image, ...);
// 257 for pairs it converts only explicitly (datetime to int, varchar to
// varbinary, ...) in Implicit and Assignment mode.
std::optional<SqlError> checkConversion(const SqlType& from, const SqlType& to, ConversionMode mode);

// VALUE (of type FROM) as a value of type TO. NULL converts to NULL. The
// result satisfies TO: char(n)/nchar(n) are padded with blanks to n,
// binary(n) with zeros, varchar(n) cut to n code-page bytes (never within a
// double-byte character), decimal rounded half away from zero to TO's
// scale, money to 4 places, datetime to 1/300 s, smalldatetime to the
// minute. Errors as SQL Server raises them, among them: 245 (string to
// integer or bit), 8114 (string to decimal or float), 235/293 (string to
// money/smallmoney), 241/242 (string to datetime), 8169 (string to
// uniqueidentifier), 244/248 (numeric string out of integer range), 220
// (integer to tinyint/smallint), 232 (float to integer), 8115 (other
// overflows, numbers too long for nchar/nvarchar and for varchar from
// decimal/money/float), 8152 (Assignment truncation; trailing blanks of
// char data may be dropped), and checkConversion's. An integer too long for
// char/varchar becomes "*" as in SQL Server.
// Throws std::logic_error when VALUE does not hold FROM's alternative.
Result<Value> convert(const Value& value, const SqlType& from, const SqlType& to, ConversionMode mode,
                      const ConversionSettings& settings = {});

// VALUE as the text CAST(VALUE AS nvarchar(4000)) gives (style 0): integers
// in decimal, bit 0/1, money with two decimals, decimal with its scale,
// float and real with up to 6 significant digits ("1.23457e+008"
// beyond), datetime "Mar  5 2001  2:30PM", uniqueidentifier in upper-case
// 8-4-4-4-12 form, binary as the bytes' characters. NULL gives "".
std::string valueText(const Value& value, const SqlType& type, int codePage = 936);

}  // namespace orvo::sandbox
