// Comparison of SQL Server values under a collation, and sort keys that let
// SQLite order and index text the same way with plain byte comparison.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/types/arithmetic.h"
#include "sandbox/types/collation.h"
#include "sandbox/types/convert.h"
#include "sandbox/types/error.h"

namespace orvo::sandbox {

// The type both sides of LEFT = RIGHT are compared as: the one of higher
// precedence (checkConversion in Implicit mode guards the other). Errors:
// 402 "The data types text and varchar are incompatible in the equal to
// operator." for text/ntext/image on either side (OPERATORNAME names the
// operator: "equal to", "not equal to", "less than", "greater than", "less
// than or equal to", "greater than or equal to"), 305 for xml, 206/257 for
// pairs that do not convert implicitly.
Result<SqlType> comparisonType(const SqlType& left, const SqlType& right, std::string_view operatorName = "equal to");

// The type of a value that is either A or B, as CASE's results and the
// columns of UNION take it: the one of higher precedence, wide enough for
// both. Strings and binaries of one family take the longer length ((max)
// when either is, or when the longer does not fit), decimals the integer
// digits and the scale of both (38 digits at most). Errors: 206/257 for
// pairs that do not convert implicitly.
Result<SqlType> unionType(const SqlType& a, const SqlType& b);

// LEFT compared with RIGHT: negative, zero or positive. Both must be
// non-NULL (three-valued logic is the caller's). Text compares under
// COLLATION (see compareText); binary bytewise as if the shorter were
// padded with zero bytes; uniqueidentifier in SQL Server's order (last six
// bytes first); numbers exactly. Throws std::logic_error on a NULL operand.
// Errors: comparisonType's, and conversion errors of the operand that
// converts (245 for 'abc' = 1).
Result<int> compareValues(const TypedValue& left, const TypedValue& right, const Collation& collation,
                          const ConversionSettings& settings = {}, std::string_view operatorName = "equal to");

// A compared with B (UTF-8 text) under COLLATION: trailing blanks are
// ignored, case is ignored under CI collations (lower case sorts before
// upper case when only case differs under CS ones), punctuation sorts before
// digits before letters, and Chinese characters under a code page 936
// collation in the code page's (pinyin) order. _BIN collations compare code
// points. Returns <0, 0, >0.
int compareText(std::string_view a, std::string_view b, const Collation& collation);

// A key whose byte order (memcmp, shorter-is-less) equals compareText's
// order: keys are equal exactly when compareText gives 0. The engine keeps
// it beside a text column (or registers compareText as an SQLite collation)
// so that indexes, ORDER BY, DISTINCT and GROUP BY follow the collation.
std::string textSortKey(std::string_view utf8, const Collation& collation);

}  // namespace orvo::sandbox
