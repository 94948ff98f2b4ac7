// Failures of the TDS codec.
//
// Every malformed or unsupported input is reported by throwing TdsError with
// a code the caller can branch on; the codec never reads outside the bytes it
// was given. A TdsError on input means the connection's byte stream can no
// longer be trusted: the server answers by closing the connection.
#pragma once

#include <stdexcept>
#include <string>

namespace orvo::sandbox::tds {

enum class TdsErrc {
    Truncated,           // a field runs past the end of its buffer
    BadLength,           // a length field is impossible (packet shorter than its header, ...)
    UnknownPacketType,   // a packet type the codec does not know
    UnexpectedPacket,    // a packet of another type inside an unfinished message
    Oversize,            // a packet or message larger than allowed
    BadOffset,           // an offset/length pair of LOGIN7 or PRELOGIN outside the message
    UnsupportedVersion,  // a TDS version below 7.1
    BadValue,            // a value that does not fit its column (encoding side)
};

// Name of CODE as shown in messages and test output ("Truncated", ...).
const char* errcName(TdsErrc code);

class TdsError : public std::runtime_error {
public:
    TdsError(TdsErrc code, const std::string& what)
        : std::runtime_error(std::string(errcName(code)) + ": " + what), code_(code) {}
    TdsErrc code() const { return code_; }

private:
    TdsErrc code_;
};

}  // namespace orvo::sandbox::tds
