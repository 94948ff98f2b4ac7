// The proof that a table's copy holds what the source held: each row the
// script writes is hashed from its values as both sides compare them, and
// before the item commits the target's rows are read back inside its
// transaction and hashed the same way. Equal counts and equal sums of the
// row hashes (order does not matter) prove the copy; otherwise the first
// target row that no source row matches names the table, the key and the
// column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/recordset.h"

namespace orvo::engine {

// A value as SQL Server's "=" sees it across two columns of possibly
// different declared types: text without its trailing blanks, an empty
// text as NULL (the engine writes both a NULL and an empty char/varchar so
// that the target holds a blank or a NULL), exact decimals without trailing
// zeros, floating values by their exact bits, dates to the nanosecond.
std::string canonicalValue(const db::Variant& value);

// VALUE as the user reads it in a message: NULL, bytes in hexadecimal,
// anything else as its text.
std::string shownValue(const db::Variant& value);

// The hash of VALUE's canonical form: equal values hash equal.
std::uint64_t valueHash(const db::Variant& value);

// What a table's rows are proved by.
struct TableProof {
    std::string table;                 // as the script names it
    std::string whereClause;           // the item's filter, "" or " Where …"
    std::string userKeys;              // the catalogue's user-key text
    std::vector<std::string> columns;  // as the INSERTs write them
    // The hash of each row the script writes, in the script's order.
    std::vector<std::uint64_t> rowHashes;

    // Hashes ROWS' current row over the fields at INDICES and keeps it.
    void addSourceRow(const db::Recordset& rows, const std::vector<std::size_t>& indices);
};

// Why a table's copy is not proved, in the user's words; nothing when the
// target holds exactly the rows of PROOF whose positions are not in LEFTOUT
// (the rows the target refused). Reads the target through TARGET and, to
// name the differing column, the source through SOURCE. Throws Failure when
// a read fails.
std::optional<std::string> disproof(const TableProof& proof, const std::vector<std::size_t>& leftOut,
                                    db::Connection& target, db::Connection& source);

}  // namespace orvo::engine
