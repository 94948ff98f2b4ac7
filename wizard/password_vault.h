// Where the wizard keeps the two passwords of the connection steps: the
// desktop's keyring, never the settings file.
#pragma once

#include <QString>
#include <optional>

namespace orvo::wizard {

class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    // The password stored under KEY; nothing when none is stored or no
    // keyring answers.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Stores VALUE under KEY; skipped silently when no keyring answers.
    virtual void write(const QString& key, const QString& value) = 0;
    // Why passwords cannot be kept here (shown to the user), or nothing
    // when they can.
    virtual std::optional<QString> whyNotKept() const { return std::nullopt; }
};

// The desktop's keyring (the Secret Service or KWallet over the session
// bus) through QtKeychain, service "OrvoBaseIE", without QtKeychain's
// clear-text fallback. Without a reachable session bus nothing is asked,
// so a machine without a desktop neither waits nor remembers passwords.
// Each call waits for its job in a local event loop on the calling
// (user-interface) thread.
class KeyringVault : public PasswordVault {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    // No session bus, hence no keyring to ask.
    std::optional<QString> whyNotKept() const override;
};

// Whether a session bus can be reached: DBUS_SESSION_BUS_ADDRESS is set, or
// the per-user bus socket $XDG_RUNTIME_DIR/bus exists.
bool sessionBusReachable();

}  // namespace orvo::wizard
