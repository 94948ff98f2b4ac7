#include "sandbox/tds/tokens.h"

#include <algorithm>

#include "sandbox/tds/error.h"

namespace orvo::sandbox::tds {

namespace {

constexpr std::uint8_t kCollationSize = 5;

// Appends a token of TYPE whose body, written by BODY, is preceded by its
// length as a ushort. All or nothing: when the body cannot be written or
// framed (TdsError BadValue), OUT is left as it was and the error goes on.
template <class Body>
void writeSized(ByteWriter& out, TokenType type, Body body) {
    const std::size_t start = out.size();
    try {
        out.u8(static_cast<std::uint8_t>(type));
        const std::size_t length = out.size();
        out.u16(0);
        body();
        out.patchLength16(length);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

}  // namespace

void encodeCollation(ByteWriter& out, const Collation& collation) {
    out.u32(collation.info);
    out.u8(collation.sortId);
}

void encodeLoginAck(ByteWriter& out, const LoginAck& ack) {
    writeSized(out, TokenType::LoginAck, [&] {
        out.u8(ack.interface);
        out.u32be(static_cast<std::uint32_t>(ack.version));
        out.bVarchar(ack.progName);
        out.u8(ack.progVersion.major);
        out.u8(ack.progVersion.minor);
        out.u16be(ack.progVersion.build);
    });
}

void encodeFeatureExtAckEmpty(ByteWriter& out) {
    out.u8(static_cast<std::uint8_t>(TokenType::FeatureExtAck));
    out.u8(0xFF);
}

void encodeEnvChange(ByteWriter& out, EnvChangeType type, const std::string& newValue, const std::string& oldValue) {
    if (type == EnvChangeType::SqlCollation) {
        throw TdsError(TdsErrc::BadValue, "collation change needs collation bytes");
    }
    writeSized(out, TokenType::EnvChange, [&] {
        out.u8(static_cast<std::uint8_t>(type));
        out.bVarchar(newValue);
        out.bVarchar(oldValue);
    });
}

void encodeCollationChange(ByteWriter& out, const Collation& newValue, const Collation* oldValue) {
    writeSized(out, TokenType::EnvChange, [&] {
        out.u8(static_cast<std::uint8_t>(EnvChangeType::SqlCollation));
        out.u8(kCollationSize);
        encodeCollation(out, newValue);
        if (oldValue) {
            out.u8(kCollationSize);
            encodeCollation(out, *oldValue);
        } else {
            out.u8(0);
        }
    });
}

void encodeMessage(ByteWriter& out, const MessageToken& message, TdsVersion version) {
    writeSized(out, message.severity > 10 ? TokenType::Error : TokenType::Info, [&] {
        out.u32(static_cast<std::uint32_t>(message.number));
        out.u8(message.state);
        out.u8(message.severity);
        out.usVarchar(message.text);
        out.bVarchar(message.serverName);
        out.bVarchar(message.procName);
        if (version >= TdsVersion::V7_2) {
            out.u32(static_cast<std::uint32_t>(message.line));
        } else {
            out.u16(static_cast<std::uint16_t>(std::clamp(message.line, 0, 0xFFFF)));
        }
    });
}

void encodeDone(ByteWriter& out, const Done& done, TdsVersion version) {
    if (done.kind != TokenType::Done && done.kind != TokenType::DoneProc && done.kind != TokenType::DoneInProc) {
        throw TdsError(TdsErrc::BadValue, "not a done token");
    }
    out.u8(static_cast<std::uint8_t>(done.kind));
    out.u16(done.status);
    out.u16(done.curCmd);
    if (version >= TdsVersion::V7_2) {
        out.u64(done.rowCount);
    } else {
        out.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(done.rowCount, 0xFFFFFFFF)));
    }
}

void encodeReturnStatus(ByteWriter& out, std::int32_t status) {
    out.u8(static_cast<std::uint8_t>(TokenType::ReturnStatus));
    out.u32(static_cast<std::uint32_t>(status));
}

}  // namespace orvo::sandbox::tds
