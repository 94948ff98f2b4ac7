// Values of the xml type: checked for well-formedness and kept as SQL
// Server gives them back, since it stores a parsed form and not the text.
#pragma once

#include <string>
#include <string_view>

#include "sandbox/types/error.h"

namespace orvo::sandbox {

// TEXT (UTF-8) as an untyped xml value: a fragment of elements, text,
// comments and processing instructions. Given back as SQL Server serialises
// its stored form: the XML declaration dropped, whitespace-only text
// between markup dropped, CDATA sections and character references as
// escaped text, attribute values in double quotes, empty elements as
// <name />. Errors: 9400 (unexpected end of input), 9436 (end tag does not
// match start tag), 9455 (illegal qualified name character), 9421 (illegal
// name character, as in an unescaped '&'), each with the line and the
// character where the parse stopped; a DTD is refused (6359, as without
// CONVERT's style 2), and so is an entity other than XML's own (50000).
Result<std::string> normalizeXml(std::string_view text);

}  // namespace orvo::sandbox
