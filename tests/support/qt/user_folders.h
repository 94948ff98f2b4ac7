// The forms' tests keep the user's folders in a test's own temporary
// folder: settings, state and home, and no session bus, so that no real
// keyring is ever asked.
#pragma once

#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvo::test {

inline void pointUserFoldersAt(const std::filesystem::path& folder) {
    const std::string root = folder.string();
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // QSettings keeps the folder it found first; point it at this one.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(root + "/config"));
}

}  // namespace orvo::test
