// What both commands do first: the message boxes answered by the
// command's policies, the folder for temporary files, and the shared
// connections opened from the host's connection strings.
#pragma once

#include <functional>
#include <string>

#include "core/ui/message_service.h"
#include "host/answers.h"
#include "host/arguments.h"

namespace orvo::host {

class Session {
public:
    // Installs the policy message service (BEFOREBOX as for it) and renews
    // the shared connections as creating the wizard does.
    Session(const Arguments& arguments, std::function<void()> beforeBox = {});
    // Deletes the temporary files of AppFolder, releases both connections
    // and restores the default message service.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sets AppFolder to the user's folder; false (reported) when it cannot
    // be made.
    bool prepareAppFolder();
    // Opens SourceConn (TargetConn) with CONNECTIONSTRING and fills
    // SourceInfo (TargetInfo) from its properties; false when it does not
    // open (the driver's message has been shown).
    bool openSource(const std::string& connectionString);
    bool openTarget(const std::string& connectionString);

private:
    PolicyMessageService boxes_;
};

}  // namespace orvo::host
