#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace orvo::test {
namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// This process's environment with ADDED ("NAME=VALUE" each) in place of the
// variables of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> all = added;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const auto name = current.substr(0, current.find('=') + 1);
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            return std::string_view(a).substr(0, a.find('=') + 1) == name;
        });
        if (!replaced) all.emplace_back(current);
    }
    return all;
}

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           bool stderrToOutput) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw systemError("pipe2");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw systemError("pipe2");
    }
    std::vector<char*> args = pointersTo(argv);
    const std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> envp = pointersTo(variables);

    // fork rather than posix_spawn: the child must die with the test that
    // started it (a crashed test would otherwise leave a server behind that
    // holds ctest's output pipe open, and ctest waits on it for ever), and
    // must not keep descriptors the test inherited from ctest. A failed exec
    // reports its errno through a pipe that a successful exec closes.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) throw systemError("pipe2");
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (stderrToOutput) ::dup2(out[1], STDERR_FILENO);
        ::dup2(status[1], 3);
        ::close_range(4, ~0U, 0);
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        ::execvpe(args[0], args.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(3, &error, sizeof error);
        ::_exit(127);
    }
    int rc = pid_ < 0 ? errno : 0;
    ::close(status[1]);
    if (pid_ > 0) {
        int error = 0;
        ssize_t n;
        while ((n = ::read(status[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n == sizeof error) {
            rc = error;
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ::close(status[0]);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        closeInput();
        closeOutput();
        errno = rc;
        throw systemError("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess() {
    stop(SIGKILL, std::chrono::milliseconds(0));
    closeInput();
    closeOutput();
}

void ChildProcess::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(input_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw systemError("write to child");
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ChildProcess::closeInput() { closeFd(input_); }

void ChildProcess::closeOutput() { closeFd(output_); }

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no line from child in time (got: " + line + ")");
        pollfd p{output_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) throw systemError("poll");
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(output_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("child output ended (got: " + line + ")");
        if (c == '\n') return line;
        line.push_back(c);
    }
}

std::string ChildProcess::readAll() {
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return all;
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::stop(int signal, std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return status;
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

}  // namespace orvo::test
