// Server tokens of a tabular result: login acknowledgement, environment
// changes, messages, done tokens, return status. Result-set tokens
// (COLMETADATA, ROW) are in result_set.h.
//
// Each encoder appends one token to a ByteWriter; where the layout depends on
// the negotiated TDS version it takes that version. A token that its length
// fields cannot frame (a text beyond 65535 bytes) is refused whole: the
// encoder throws TdsError(BadValue) and appends nothing. The finished
// payload is sent with framePackets(PacketType::TabularResult, ...).
#pragma once

#include <cstdint>
#include <string>

#include "sandbox/tds/prelogin.h"
#include "sandbox/tds/version.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/collation.h"

namespace orvo::sandbox::tds {

enum class TokenType : std::uint8_t {
    ReturnStatus = 0x79,
    ColMetadata = 0x81,
    Error = 0xAA,
    Info = 0xAB,
    LoginAck = 0xAD,
    FeatureExtAck = 0xAE,
    Row = 0xD1,
    EnvChange = 0xE3,
    Done = 0xFD,
    DoneProc = 0xFE,
    DoneInProc = 0xFF,
};

// LOGINACK. interface 1 is SQL_TSQL.
struct LoginAck {
    std::uint8_t interface = 1;
    TdsVersion version = TdsVersion::V7_4;
    std::string progName = "Microsoft SQL Server";
    ProductVersion progVersion;  // major, minor, build (sub-build not sent)
};
void encodeLoginAck(ByteWriter& out, const LoginAck& ack);

// FEATUREEXTACK without features: the answer to a 7.4 LOGIN7 that carried
// the extension flag when the server acknowledges none of its features.
void encodeFeatureExtAckEmpty(ByteWriter& out);

enum class EnvChangeType : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    SqlCollation = 7,
};

// ENVCHANGE for the text-valued types (database, language, packet size as
// decimal digits): new and old value as B_VARCHAR. Throws TdsError(BadValue)
// for SqlCollation; use encodeCollationChange.
void encodeEnvChange(ByteWriter& out, EnvChangeType type, const std::string& newValue, const std::string& oldValue);
// ENVCHANGE SqlCollation: the five collation bytes of NEWVALUE, and of
// OLDVALUE or none (as SQL Server sends at login).
void encodeCollationChange(ByteWriter& out, const Collation& newValue, const Collation* oldValue = nullptr);

// INFO or ERROR content; severity above 10 makes it an ERROR token.
struct MessageToken {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 0;  // the token's Class field
    std::string text;
    std::string serverName;
    std::string procName;
    std::int32_t line = 0;  // 4 bytes from 7.2, 2 bytes in 7.1
};
void encodeMessage(ByteWriter& out, const MessageToken& message, TdsVersion version);

namespace done_status {
inline constexpr std::uint16_t kFinal = 0x0000;
inline constexpr std::uint16_t kMore = 0x0001;
inline constexpr std::uint16_t kError = 0x0002;
inline constexpr std::uint16_t kInTransaction = 0x0004;
inline constexpr std::uint16_t kCount = 0x0010;
inline constexpr std::uint16_t kAttention = 0x0020;
inline constexpr std::uint16_t kServerError = 0x0100;
}  // namespace done_status

// CurCmd values of the statements the sandbox runs.
namespace done_command {
inline constexpr std::uint16_t kNone = 0x00;
inline constexpr std::uint16_t kSelect = 0xC1;
inline constexpr std::uint16_t kInsert = 0xC3;
inline constexpr std::uint16_t kDelete = 0xC4;
inline constexpr std::uint16_t kUpdate = 0xC5;
}  // namespace done_command

// DONE, DONEPROC or DONEINPROC (KIND). The row count is 8 bytes from 7.2, 4
// bytes in 7.1 (larger counts are clamped); it is only meaningful with
// done_status::kCount.
struct Done {
    TokenType kind = TokenType::Done;
    std::uint16_t status = done_status::kFinal;
    std::uint16_t curCmd = done_command::kNone;
    std::uint64_t rowCount = 0;
};
void encodeDone(ByteWriter& out, const Done& done, TdsVersion version);

void encodeReturnStatus(ByteWriter& out, std::int32_t status);

// The five collation bytes: info little-endian, then the sort id.
void encodeCollation(ByteWriter& out, const Collation& collation);

}  // namespace orvo::sandbox::tds
