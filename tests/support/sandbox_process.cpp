#include "tests/support/sandbox_process.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orvo::test {
namespace {

// $VARIABLE / RELATIVE, or FALLBACK / RELATIVE when the variable is not set
// (a test or benchmark started by hand rather than by ctest).
std::filesystem::path fromEnvironment(const char* variable, const char* fallback,
                                      const std::filesystem::path& relative) {
    const char* root = std::getenv(variable);
    if (root == nullptr || *root == '\0') root = fallback;
    return std::filesystem::path(root) / relative;
}

// The port in LINE, which must be PREFIX followed by it.
std::uint16_t portAfter(const std::string& prefix, const std::string& line) {
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected line from orvo-sandbox: " + line);
    const int port = std::stoi(line.substr(prefix.size()));
    if (port <= 0 || port > 65535) throw std::runtime_error("bad port from orvo-sandbox: " + line);
    return static_cast<std::uint16_t>(port);
}

// The words of $ORVO_SANDBOX_WRAPPER (a profiler's command line, say), or
// nothing.
std::vector<std::string> wrapperWords() {
    std::vector<std::string> words;
    const char* wrapper = std::getenv("ORVO_SANDBOX_WRAPPER");
    std::istringstream in(wrapper ? wrapper : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The variable that hands the server its login.
constexpr const char* kLoginVariable = "ORVO_SANDBOX_LOGINS";

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path buildPath(const std::filesystem::path& relative) {
    return fromEnvironment("ORVO_BUILD_DIR", ORVO_DEFAULT_BUILD_DIR, relative);
}

std::filesystem::path sourcePath(const std::filesystem::path& relative) {
    return fromEnvironment("ORVO_SOURCE_DIR", ORVO_DEFAULT_SOURCE_DIR, relative);
}

std::string randomPassword() {
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 16; ++i) password.push_back(alphabet[pick(device)]);
    return password;
}

// The login reaches the server through its environment, out of the process
// list. The server's stderr stays the test's unless the log is kept, so its
// log shows up beside a failing test. stdout is closed once the port is
// known: the server writes nothing more there. $ORVO_SANDBOX_WRAPPER runs it under another program
// (e.g. "valgrind --tool=callgrind") for profiling.
SandboxProcess::SandboxProcess(std::filesystem::path data, std::string password,
                               std::optional<std::uint16_t> browserPort, const std::vector<std::string>& extraArguments,
                               bool keepLog, const std::filesystem::path& program)
    : data_(std::move(data)), password_(std::move(password)) {
    std::vector<std::string> argv = wrapperWords();
    for (std::string arg :
         {(program.empty() ? buildPath("sandbox/orvo-sandbox") : program).string(), std::string("--data"),
          data_.string(), std::string("--login-env"), std::string(kLoginVariable)})
        argv.push_back(std::move(arg));
    if (browserPort) {
        argv.push_back("--browser-port");
        argv.push_back(std::to_string(*browserPort));
    }
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    process_ = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{std::string(kLoginVariable) + "=sa:" + password_}, keepLog);
    process_->closeInput();
    port_ = portAfter("listening on 127.0.0.1:",
                      keepLog ? waitForLog("listening on 127.0.0.1:") : process_->readLine(std::chrono::seconds(60)));
    if (browserPort)
        browserPort_ = portAfter("browser on 127.0.0.1:", keepLog ? waitForLog("browser on 127.0.0.1:")
                                                                  : process_->readLine(std::chrono::seconds(10)));
    if (!keepLog) process_->closeOutput();
}

SandboxProcess::~SandboxProcess() { stop(); }

std::string SandboxProcess::connectionString(const std::string& database) const {
    return "Driver={SQL Server};Server=127.0.0.1," + std::to_string(port_) + ";Database=" + database +
           ";Uid=sa;Pwd=" + password_;
}

std::string SandboxProcess::waitForLog(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::string line = process_->readLine(std::max(left, std::chrono::milliseconds(1)));
        if (line.find(text) != std::string::npos) return line;
    }
}

int SandboxProcess::stop(int signal, int graceSeconds) {
    return process_->stop(signal, std::chrono::seconds(graceSeconds));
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
