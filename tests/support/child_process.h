// A child process with pipes to its stdin and stdout, for tests that run
// programs (the sandbox, FreeTDS's tsql).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

class ChildProcess {
public:
    // Starts ARGV[0] (a path, or a name looked up in PATH) with ARGV and this
    // process's environment plus ENVIRONMENT ("NAME=VALUE" each, replacing a
    // variable of that name); its stdin and stdout are pipes to this object,
    // stderr is the test's unless STDERRTOOUTPUT joins it to stdout; no other
    // descriptor is passed on.
    // The child is killed when the thread that started it ends (so a test
    // that crashes leaves nothing running): start it from a thread that
    // outlives it. Throws std::runtime_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                          bool stderrToOutput = false);
    ~ChildProcess();  // kill(SIGKILL) and wait() when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Writes TEXT to the child's stdin; closeInput() sends end of file.
    void write(std::string_view text);
    void closeInput();

    // Reads stdout up to the first newline within TIMEOUT; throws when the
    // output ends or the time runs out first.
    std::string readLine(std::chrono::milliseconds timeout);

    // Reads stdout to its end (the child closes it or ends); what came.
    std::string readAll();

    // Closes the read end of stdout: the child's later writes fail.
    void closeOutput();

    // Sends SIGNAL, waits up to GRACE and then sends SIGKILL; returns the
    // status as waitpid reports it, or -1 when the child was already reaped.
    int stop(int signal, std::chrono::milliseconds grace);

    // Waits for the child to end by itself; its waitpid status.
    int wait();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

}  // namespace orvo::test
