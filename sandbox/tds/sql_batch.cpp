#include "sandbox/tds/sql_batch.h"

#include "sandbox/tds/error.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

namespace {

constexpr std::uint16_t kTransactionDescriptorHeader = 2;

}  // namespace

AllHeaders decodeAllHeaders(std::string_view payload) {
    AllHeaders all;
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
            all.transactionDescriptor = header.u64();
            all.outstandingRequests = header.u32();
        }
    }
    all.size = total;
    return all;
}

SqlBatch decodeSqlBatch(std::string_view payload, TdsVersion version) {
    SqlBatch batch;
    if (version >= TdsVersion::V7_2) {
        const AllHeaders headers = decodeAllHeaders(payload);
        batch.transactionDescriptor = headers.transactionDescriptor;
        batch.outstandingRequests = headers.outstandingRequests;
        payload.remove_prefix(headers.size);
    }
    if (payload.size() % 2 != 0) {
        throw TdsError(TdsErrc::BadValue, "batch text of " + std::to_string(payload.size()) + " bytes");
    }
    batch.text = utf16leToUtf8(payload);
    return batch;
}

}  // namespace orvo::sandbox::tds
