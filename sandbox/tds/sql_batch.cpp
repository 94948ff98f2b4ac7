#include "sandbox/tds/sql_batch.h"

#include "sandbox/tds/error.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

namespace {

constexpr std::uint16_t kTransactionDescriptorHeader = 2;

// Reads ALL_HEADERS from the front of PAYLOAD into BATCH; returns its size.
std::size_t readAllHeaders(std::string_view payload, SqlBatch& batch) {
    ByteReader r(payload);
    const std::size_t total = r.u32();
    if (total < 4 || total > payload.size()) {
        throw TdsError(TdsErrc::BadLength, "ALL_HEADERS length " + std::to_string(total));
    }
    ByteReader headers(payload.substr(4, total - 4));
    while (!headers.atEnd()) {
        const std::size_t length = headers.u32();
        if (length < 6 || length - 4 > headers.remaining()) {
            throw TdsError(TdsErrc::BadLength, "header length " + std::to_string(length));
        }
        ByteReader header(headers.bytes(length - 4));
        if (header.u16() == kTransactionDescriptorHeader) {
            batch.transactionDescriptor = header.u64();
            batch.outstandingRequests = header.u32();
        }
    }
    return total;
}

}  // namespace

SqlBatch decodeSqlBatch(std::string_view payload, TdsVersion version) {
    SqlBatch batch;
    if (version >= TdsVersion::V7_2) payload.remove_prefix(readAllHeaders(payload, batch));
    if (payload.size() % 2 != 0) {
        throw TdsError(TdsErrc::BadValue, "batch text of " + std::to_string(payload.size()) + " bytes");
    }
    batch.text = utf16leToUtf8(payload);
    return batch;
}

}  // namespace orvo::sandbox::tds
