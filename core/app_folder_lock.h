// One run at a time in the component's folder: two runs of the same user
// share the item scripts, the report and the default archive there, and
// one would delete or overwrite the other's files.
#pragma once

#include <string>

namespace orvo {

// An exclusive lock on FOLDER + kLockFileName, taken without waiting. The
// lock belongs to this object's open file: another AppFolderLock on the
// same folder, in this process or another, does not get it while this one
// lives. It ends with the object, and with the process however that ends
// (the kernel drops it), so no stale lock outlives a crashed run. The file
// itself stays (PurgeTempFiles keeps it: its name does not end in "tmp").
// Not copyable; movable. Holds no shared state: any thread may use its own.
class AppFolderLock {
public:
    static constexpr const char* kLockFileName = "OrvoBaseIE.lock";

    // Opens (creating it, owner-only) the lock file of FOLDER, which ends in
    // "/", and tries to lock it. held() says whether the lock was taken.
    // Throws Failure 75 when the file cannot be opened or locked for any
    // other reason than another holder.
    explicit AppFolderLock(const std::string& folder);
    ~AppFolderLock();
    AppFolderLock(AppFolderLock&& other) noexcept;
    AppFolderLock& operator=(AppFolderLock&& other) noexcept;
    AppFolderLock(const AppFolderLock&) = delete;
    AppFolderLock& operator=(const AppFolderLock&) = delete;

    // Whether this object holds the lock (false: another holder has it).
    bool held() const { return held_; }

private:
    int descriptor_ = -1;
    bool held_ = false;
};

}  // namespace orvo
