// What both commands do first: the message boxes answered by the
// command's policies, the folder for temporary files, and the shared
// connections opened from the host's connection strings.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_folder_lock.h"
#include "core/ui/message_service.h"
#include "host/answers.h"
#include "host/arguments.h"

namespace orvo::host {

class Session {
public:
    // Installs the policy message service (BEFOREBOX as for it) and renews
    // the shared connections as creating the wizard does.
    Session(const Arguments& arguments, std::function<void()> beforeBox = {});
    // Deletes the temporary files of AppFolder (only when this run claimed
    // it), releases both connections, restores the default message service
    // and frees the folder for the next run.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Locks the user's folder for this run and sets AppFolder to it, before
    // anything there is touched. The exit status to end with when it is
    // refused (reported): kFailed when the folder cannot be made or locked,
    // kRefused when another run holds it; nullopt when taken.
    std::optional<int> claimAppFolder();
    // Opens SourceConn (TargetConn) with CONNECTIONSTRING and fills
    // SourceInfo (TargetInfo) from its properties; false when it does not
    // open (the driver's message has been shown).
    bool openSource(const std::string& connectionString);
    bool openTarget(const std::string& connectionString);

private:
    PolicyMessageService boxes_;
    std::optional<AppFolderLock> lock_;
};

}  // namespace orvo::host
