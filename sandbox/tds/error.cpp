#include "sandbox/tds/error.h"

namespace orvo::sandbox::tds {

const char* errcName(TdsErrc code) {
    switch (code) {
    case TdsErrc::Truncated: return "Truncated";
    case TdsErrc::BadLength: return "BadLength";
    case TdsErrc::UnknownPacketType: return "UnknownPacketType";
    case TdsErrc::UnexpectedPacket: return "UnexpectedPacket";
    case TdsErrc::Oversize: return "Oversize";
    case TdsErrc::BadOffset: return "BadOffset";
    case TdsErrc::UnsupportedVersion: return "UnsupportedVersion";
    case TdsErrc::BadValue: return "BadValue";
    }
    return "TdsError";
}

}  // namespace orvo::sandbox::tds
