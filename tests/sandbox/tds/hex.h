// Hex text <-> bytes for golden values in the codec tests.
#pragma once

#include <string>
#include <string_view>

namespace orvo::sandbox::tds::test {

// "0a ff 10" (blanks optional) to bytes.
std::string unhex(std::string_view hex);

// Bytes as lower-case hex pairs separated by blanks, for readable failures.
std::string hex(std::string_view bytes);

}  // namespace orvo::sandbox::tds::test
