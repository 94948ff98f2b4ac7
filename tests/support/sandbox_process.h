// An orvo-sandbox child process for the database tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace orvo::test {

// A fresh folder under the system's temporary folder, removed with
// everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Path of a file in the build tree ($ORVO_BUILD_DIR) or the source tree
// ($ORVO_SOURCE_DIR); without the variable, the trees this library was
// built for.
std::filesystem::path buildPath(const std::filesystem::path& relative);
std::filesystem::path sourcePath(const std::filesystem::path& relative);

// A running orvo-sandbox over DATA with the single login sa:password(),
// answering browser requests on UDP 127.0.0.1:BROWSERPORT (0: an ephemeral
// port) when one is given. The constructor starts it and waits for its
// "listening on" line (and its "browser on" line); it throws
// std::runtime_error when the process cannot start or never prints them.
// The destructor stops it (SIGTERM, then SIGKILL after a grace period).
// EXTRAARGUMENTS go to its command line as they are. With KEEPLOG its log
// (stderr) is read through waitForLog() instead of going to the test's
// stderr; a test that keeps it reads it, as a log nobody reads stalls the
// server once the pipe is full. PROGRAM is the server to run (empty: this
// build's orvo-sandbox), so that a benchmark can set another build beside it.
class SandboxProcess {
public:
    SandboxProcess(std::filesystem::path data, std::string password,
                   std::optional<std::uint16_t> browserPort = std::nullopt,
                   const std::vector<std::string>& extraArguments = {}, bool keepLog = false,
                   const std::filesystem::path& program = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    std::uint16_t port() const { return port_; }
    std::optional<std::uint16_t> browserPort() const { return browserPort_; }
    const std::string& password() const { return password_; }
    const std::filesystem::path& data() const { return data_; }
    pid_t pid() const { return process_->pid(); }
    bool running() const { return process_->running(); }

    // The connection string the component builds for DATABASE.
    std::string connectionString(const std::string& database) const;

    // Reads the kept log up to the first line holding TEXT and returns that
    // line; throws std::runtime_error when the log ends or no such line comes
    // within a minute.
    std::string waitForLog(const std::string& text);

    // Sends SIGNAL and waits for the process to end; returns its exit status
    // as waitpid reports it. Sends SIGKILL when it has not ended after
    // GRACESECONDS. Does nothing and returns -1 when already stopped.
    int stop(int signal = 15, int graceSeconds = 10);

private:
    std::filesystem::path data_;
    std::string password_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::optional<std::uint16_t> browserPort_;
};

// A random password, different in every run.
std::string randomPassword();

// The one sandbox of this test program, started on first use over a fresh
// temporary data folder, stopped when the program exits.
SandboxProcess& sharedSandbox();

}  // namespace orvo::test
