// Server enumeration in three nested levels over the SQL Server Browser:
// the root holds one group per configured browse target, a group yields one
// subgroup per browser that answered it, a subgroup one entry per instance.
// An entry's name is the server part of a connection string.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/ssrp_client.h"

namespace orvo {

// The browse target that asks every browser of the local network (the
// limited broadcast address); "broadcast=ADDRESS[:PORT]" names a subnet's
// broadcast address instead. Any other target is "HOST[:PORT]" (an IPv6
// address in brackets), asked alone. PORT is the browser's UDP port, 1434
// when not given.
inline constexpr std::string_view kBroadcastTarget = "broadcast";

// The browse targets when the setting names none: the local machine only.
inline const std::vector<std::string> kDefaultBrowseTargets{"localhost"};

// The targets of the setting's TEXT, a comma-separated list such as
// "host1,host2:1434,broadcast": blanks around items trimmed, empty items
// dropped, kDefaultBrowseTargets when no item is left.
std::vector<std::string> browseTargetsFromSetting(std::string_view text);

struct BrowseOptions {
    std::chrono::milliseconds timeout = ssrp::kDefaultTimeout;  // per request
};

// One instance: Name is "HOST,PORT" with the instance's TCP port, the form
// FreeTDS reaches without asking the browser again.
struct ServerEntry {
    std::string Name;
};

// One browser that answered, with its instances in the order it listed them.
struct ServerSubgroup {
    std::string Host;  // as configured, or the answering address of a broadcast
    std::vector<ServerEntry> Entries;
};

// One browse target, resolved.
class ServerGroup {
public:
    const std::string& target() const { return target_; }

    // Asks the target's browser (or, for a broadcast, every browser that
    // answers within the timeout) and returns one subgroup per answering
    // browser, in the order they answered; none when nothing answered.
    // Throws Failure when the request cannot be sent. Blocks for up to the
    // timeout.
    std::vector<ServerSubgroup> subgroups() const;

private:
    friend class ServerEnumeration;

    std::string target_;
    std::string host_;  // the host as the entries name it
    bool broadcast_ = false;
    ssrp::Endpoint endpoint_;
    std::chrono::milliseconds timeout_{};
};

// The root: the targets parsed and resolved, in the order given.
class ServerEnumeration {
public:
    // Throws Failure (no group made) for the first target that is malformed
    // or whose name does not resolve; asks no browser yet.
    explicit ServerEnumeration(const std::vector<std::string>& targets, const BrowseOptions& options = {});

    const std::vector<ServerGroup>& groups() const { return groups_; }

private:
    std::vector<ServerGroup> groups_;
};

}  // namespace orvo
