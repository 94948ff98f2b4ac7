// Opening a connection without freezing the wizard: the login and one
// query run on a worker thread with a connection of their own, while the
// form waits in a local event loop behind the wait pointer and, once the
// wait lasts, a box that names the server and can be cancelled.
// User-interface thread only, except for the workers themselves.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/db/failure.h"

class QWidget;

namespace orvo::wizard {

struct AttemptOutcome {
    enum class Kind { Done, Failed, Cancelled };
    Kind kind = Kind::Cancelled;
    std::vector<std::string> names;  // the first column of the query's rows (Done)
    std::optional<Failure> failure;  // why it failed (Failed)
};

struct Handover;

class ConnectionAttempts {
public:
    ConnectionAttempts() = default;
    // Waits, a few seconds at most, for the workers that cancelled
    // attempts left behind (each ends within its connection's login
    // timeout); one still waiting for its server then is left to end alone,
    // so that closing the wizard never hangs on a server without a login
    // timeout.
    ~ConnectionAttempts();
    ConnectionAttempts(const ConnectionAttempts&) = delete;
    ConnectionAttempts& operator=(const ConnectionAttempts&) = delete;

    // Opens CONNECTIONSTRING and, unless QUERY is empty, runs it, on a
    // worker thread; WINDOW shows the wait pointer meanwhile, and the wait
    // box (parented to WINDOW, saying WAITTEXT) once the wait lasts. Input
    // typed before the box appears is held back and delivered afterwards.
    // Cancelled when the user cancels the box: the worker runs on, alone,
    // and its outcome is dropped.
    AttemptOutcome run(QWidget* window, const std::string& connectionString, const std::string& query,
                       const QString& waitText);

private:
    struct Abandoned {
        std::thread worker;
        std::shared_ptr<Handover> handover;
    };
    std::vector<Abandoned> abandoned_;
};

}  // namespace orvo::wizard
