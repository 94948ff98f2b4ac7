#include "core/app_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/db/failure.h"
#include "core/text_file.h"

namespace orvo {

AppFolderLock::AppFolderLock(const std::string& folder) {
    const std::string path = folder + kLockFileName;
    do descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0) throw fileError(75);
    int result = 0;
    do result = flock(descriptor_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        held_ = true;
        return;
    }
    const int error = errno;
    close(descriptor_);
    descriptor_ = -1;
    if (error != EWOULDBLOCK) throw fileError(75);
}

AppFolderLock::~AppFolderLock() {
    if (descriptor_ >= 0) close(descriptor_);
}

AppFolderLock::AppFolderLock(AppFolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), held_(std::exchange(other.held_, false)) {}

AppFolderLock& AppFolderLock::operator=(AppFolderLock&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

}  // namespace orvo
