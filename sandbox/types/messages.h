// SQL Server's messages raised by this library, kept in one place. Internal
// to sandbox_types; error.h exports the few that callers raise themselves.
#pragma once

#include <cstdint>
#include <string_view>

#include "sandbox/types/error.h"

namespace orvo::sandbox::errors {

SqlError conversionFailed(std::string_view fromType, std::string_view text, std::string_view toType);       // 245
SqlError dateFromString();                                                                                  // 241
SqlError dateOutOfRange(std::string_view fromType, std::string_view toType);                                // 242
SqlError convertingDataType(std::string_view fromType, std::string_view toType);                            // 8114
SqlError moneySyntax(bool small);                                                                           // 235 / 293
SqlError guidFromString();                                                                                  // 8169
SqlError integerStringOverflow(std::string_view fromType, std::string_view text, std::string_view toType);  // 244/248
SqlError integerOverflow(std::string_view toType, std::int64_t value);                                      // 220
SqlError floatOverflow(std::string_view toType, double value);                                              // 232
SqlError implicitNotAllowed(std::string_view fromType, std::string_view toType);                            // 257
SqlError explicitNotAllowed(std::string_view fromType, std::string_view toType);                            // 529
SqlError incompatibleInOperator(std::string_view left, std::string_view right, std::string_view op);        // 402
SqlError invalidOperator(std::string_view op, std::string_view type);                                       // 403
SqlError invalidOperand(std::string_view type, std::string_view op);                                        // 8117

}  // namespace orvo::sandbox::errors
