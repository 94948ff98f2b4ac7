#include "sandbox/server/rpc.h"

#include <array>

#include "sandbox/tds/error.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::server {
namespace {

// ProcIDs 1 to 15 of the special system procedures.
constexpr std::array<const char*, 15> kWellKnown = {
    "sp_cursor",          "sp_cursoropen",  "sp_cursorprepare", "sp_cursorexecute", "sp_cursorprepexec",
    "sp_cursorunprepare", "sp_cursorfetch", "sp_cursoroption",  "sp_cursorclose",   "sp_executesql",
    "sp_prepare",         "sp_execute",     "sp_prepexec",      "sp_prepexecrpc",   "sp_unprepare",
};

constexpr std::uint16_t kProcIdFollows = 0xFFFF;

}  // namespace

std::string rpcProcedureName(std::string_view payload, tds::TdsVersion version) {
    tds::ByteReader in(payload);
    if (version >= tds::TdsVersion::V7_2) {
        const std::uint32_t headers = in.u32();
        if (headers < 4) throw tds::TdsError(tds::TdsErrc::BadLength, "RPC ALL_HEADERS length");
        in.skip(headers - 4);
    }
    const std::uint16_t length = in.u16();
    if (length != kProcIdFollows) return utf16leToUtf8(in.bytes(std::size_t{length} * 2));
    const std::uint16_t id = in.u16();
    if (id >= 1 && id <= kWellKnown.size()) return kWellKnown[id - 1];
    return "procedure id " + std::to_string(id);
}

}  // namespace orvo::sandbox::server
