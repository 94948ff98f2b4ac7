#include "core/orvo_bie.h"
#include "core/routines.h"

namespace orvo {

void LoadServerList(const std::vector<std::string>& browseTargets, const BrowseOptions& options) {
    OrvoBIE& state = OrvoBIE::shared();
    if (state.ServerListFilled) return;
    state.ServerList.clear();
    try {
        const ServerEnumeration root(browseTargets, options);
        int count = 0;
        for (const ServerGroup& group : root.groups())
            for (const ServerSubgroup& subgroup : group.subgroups())
                for (const ServerEntry& entry : subgroup.Entries) state.ServerList[count++] = entry.Name;
        state.ServerListLoaded = true;
        state.ServerListFilled = true;
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

}  // namespace orvo
