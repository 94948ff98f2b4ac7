#include "wizard/password_vault.h"

#include <sys/stat.h>

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <cstdlib>
#include <string>

#include "wizard/texts.h"

namespace orvo::wizard {
namespace {

// Starts JOB and waits for its end. The job belongs to the caller.
void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

}  // namespace

bool sessionBusReachable() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return false;
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<QString> KeyringVault::read(const QString& key) {
    if (!sessionBusReachable()) return std::nullopt;
    QKeychain::ReadPasswordJob job(QString::fromUtf8(keys::kApplication));
    job.setKey(key);
    runToEnd(job);
    if (job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData();
}

void KeyringVault::write(const QString& key, const QString& value) {
    if (!sessionBusReachable()) return;
    QKeychain::WritePasswordJob job(QString::fromUtf8(keys::kApplication));
    job.setKey(key);
    job.setTextData(value);
    runToEnd(job);
}

std::optional<QString> KeyringVault::whyNotKept() const {
    if (sessionBusReachable()) return std::nullopt;
    return QString::fromUtf8(texts::kNoKeyring);
}

}  // namespace orvo::wizard
