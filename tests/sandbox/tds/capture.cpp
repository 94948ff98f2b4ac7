#include "tests/sandbox/tds/capture.h"

#include <stdexcept>

#include "sandbox/tds/packet.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds::test {

std::string capturedPayload(std::string_view hexPackets) {
    MessageReader reader;
    reader.feed(unhex(hexPackets));
    auto message = reader.next();
    if (!message || reader.hasPartial()) throw std::logic_error("capture is not one message");
    return std::move(message->payload);
}

}  // namespace orvo::sandbox::tds::test
