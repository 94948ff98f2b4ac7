// SQL batch requests, and the ALL_HEADERS block that opens SQL batch and RPC
// requests from TDS 7.2 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/tds/version.h"

namespace orvo::sandbox::tds {

struct AllHeaders {
    std::size_t size = 0;  // bytes of the block, its length field included
    std::optional<std::uint64_t> transactionDescriptor;
    std::optional<std::uint32_t> outstandingRequests;
};

// Reads the ALL_HEADERS block at the front of PAYLOAD (a 7.2+ SqlBatch or
// Rpc message). Throws TdsError: Truncated, BadLength (a length that is too
// small or runs past the payload or the block).
AllHeaders decodeAllHeaders(std::string_view payload);

struct SqlBatch {
    std::string text;  // UTF-8
    // From the transaction descriptor header of ALL_HEADERS (7.2+).
    std::optional<std::uint64_t> transactionDescriptor;
    std::optional<std::uint32_t> outstandingRequests;
};

// Decodes PAYLOAD (a SqlBatch message) of a session speaking VERSION: from
// 7.2 on, the ALL_HEADERS block that precedes the text is read and skipped.
// Throws TdsError: Truncated, BadLength (a header length that is too small
// or runs past the block), BadValue (the text has an odd number of bytes).
SqlBatch decodeSqlBatch(std::string_view payload, TdsVersion version);

}  // namespace orvo::sandbox::tds
