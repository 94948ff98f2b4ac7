// Payloads of the captured FreeTDS messages, joined by MessageReader.
#pragma once

#include <string>
#include <string_view>

namespace orvo::sandbox::tds::test {

// The payload of the one message in HEXPACKETS (packets as hex text).
std::string capturedPayload(std::string_view hexPackets);

}  // namespace orvo::sandbox::tds::test
