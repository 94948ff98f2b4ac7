// The module OrvoBIE: the one shared state of the loaded component and the
// routines that the whole system calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/base_item_info.h"
#include "core/db/connection.h"
#include "core/pending_error.h"

namespace orvo {

struct DbConnectInfo {
    std::string DbType;
    std::string Server;
    std::string Database;
    std::string User;
    std::string Password;  // kept in clear in memory; never logged or shown
};

// Row batches of an item script that the script runner sends together in
// one request, unless the transfer is told otherwise.
inline constexpr int kDefaultRowsPerBatch = 200;

struct TransferOptions {
    bool DropTargetFirst = false;
    bool IncludeRelated = false;
    bool ReplaceMode = false;
    bool AppendMode = false;
    bool VerifyMode = false;
    bool ShowHelp = false;
    bool ShowErr = false;
    bool SaveDBFill = false;
    // Consecutive row batches of an item script sent as one request; 1
    // sends every batch alone. Never changes what the script does.
    int RowsPerBatch = kDefaultRowsPerBatch;
    // Before an item commits, the target's rows of each table are read
    // back and proved to be the source's (replace and verify mode).
    bool Proof = true;
};

// Every field starts empty: strings empty, numbers and flags 0, no
// connection objects, no entries. Used on the user-interface thread only.
struct OrvoBIE {
    std::map<int, std::string> ServerList;  // key: a running number from 0
    bool ServerListLoaded = false;          // an enumeration has completed since the component loaded
    // An enumeration has completed for this wizard's ServerList: each new
    // wizard enumerates again, so that it lists the servers running now.
    bool ServerListFilled = false;
    std::unique_ptr<db::Connection> SourceConn;
    std::unique_ptr<db::Connection> TargetConn;
    std::string AppFolder;  // ends in the path separator
    // Where the animation clip and the help file lie: the component's own
    // folder, which is AppFolder unless that folder is not writable.
    std::string ResourceFolder;
    std::string DbFilePath;
    std::int16_t ErrorFlag = 0;  // 0 clear, -1 failed
    TransferOptions Options;
    DbConnectInfo SourceInfo;
    DbConnectInfo TargetInfo;
    BaseItemArray BaseItems;
    PendingError Pending;
    // Seconds that every connection the component opens waits for a login
    // and for each batch (0: no limit); the host's and the wizard's
    // settings can change them before the connections open.
    int LoginTimeout = db::kDefaultConnectionTimeout;
    int QueryTimeout = db::kDefaultCommandTimeout;

    // The instance of the loaded component.
    static OrvoBIE& shared();

    // What creating a wizard does before it loads: new closed client-side
    // connections replace SourceConn and TargetConn (an open one is closed
    // by its release), then a new empty ServerList, still to be filled.
    // Everything else keeps its value.
    void renewAtWizardCreation();

    // Back to the empty start state, connections released (tests).
    void reset();
};

// A new, closed connection with a client-side cursor and the shared
// state's timeouts.
std::unique_ptr<db::Connection> newClientConnection();

// Gives CONNECTION the shared state's LoginTimeout and QueryTimeout, which
// may have changed since it was made.
void applyTimeouts(db::Connection& connection);

}  // namespace orvo
