#include "tests/support/sandbox_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace orvo::test {
namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::filesystem::path fromEnvironment(const char* variable, const std::filesystem::path& relative) {
    const char* root = std::getenv(variable);
    if (root == nullptr || *root == '\0')
        throw std::runtime_error(std::string(variable) + " is not set");
    return std::filesystem::path(root) / relative;
}

// Reads up to the first newline from FD within TIMEOUT; what came before it.
// Throws when the stream ends or the time runs out first.
std::string readFirstLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("orvo-sandbox did not report its port in time");
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw systemError("poll");
        if (ready == 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("orvo-sandbox ended before reporting its port (output: " +
                                     line + ")");
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

std::uint16_t portOf(const std::string& line) {
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
        throw std::runtime_error("unexpected first line from orvo-sandbox: " + line);
    const int port = std::stoi(line.substr(prefix.size()));
    if (port <= 0 || port > 65535)
        throw std::runtime_error("bad port from orvo-sandbox: " + line);
    return static_cast<std::uint16_t>(port);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw systemError("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path buildPath(const std::filesystem::path& relative) {
    return fromEnvironment("ORVO_BUILD_DIR", relative);
}

std::filesystem::path sourcePath(const std::filesystem::path& relative) {
    return fromEnvironment("ORVO_SOURCE_DIR", relative);
}

std::string randomPassword() {
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 16; ++i)
        password.push_back(alphabet[pick(device)]);
    return password;
}

// Starts the binary with its stdout on a pipe; stderr stays the test's, so
// the server's log shows up beside a failing test. The read end is closed
// once the port is known: the server writes nothing more to stdout.
SandboxProcess::SandboxProcess(std::filesystem::path data, std::string password)
    : data_(std::move(data)), password_(std::move(password)) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw systemError("pipe2");

    const std::string binary = buildPath("sandbox/orvo-sandbox").string();
    const std::string login = "sa:" + password_;
    const std::string dataArg = data_.string();
    std::vector<char*> argv = {const_cast<char*>(binary.c_str()),
                               const_cast<char*>("--data"),
                               const_cast<char*>(dataArg.c_str()),
                               const_cast<char*>("--login"),
                               const_cast<char*>(login.c_str()),
                               nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        errno = rc;
        throw systemError("posix_spawn " + binary);
    }
    try {
        port_ = portOf(readFirstLine(out[0], std::chrono::seconds(20)));
    } catch (...) {
        ::close(out[0]);
        stop(SIGKILL);
        throw;
    }
    ::close(out[0]);
}

SandboxProcess::~SandboxProcess() { stop(); }

std::string SandboxProcess::connectionString(const std::string& database) const {
    return "Driver={SQL Server};Server=127.0.0.1," + std::to_string(port_) + ";Database=" +
           database + ";Uid=sa;Pwd=" + password_;
}

int SandboxProcess::stop(int signal, int graceSeconds) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return status;
}

SandboxProcess& sharedSandbox() {
    struct Shared {
        TempDir data;
        SandboxProcess process{data.path(), randomPassword()};
    };
    static Shared shared;
    return shared.process;
}

}  // namespace orvo::test
