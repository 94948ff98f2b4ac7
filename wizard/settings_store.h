// The wizard's per-user settings: QSettings in INI format, organisation and
// application "OrvoBaseIE", group "OrvoBaseImpExp". The two passwords
// ("SPW", "DPW") go to a PasswordVault instead and never to the file.
// User-interface thread only.
#pragma once

#include <QString>

#include "wizard/password_vault.h"

namespace orvo::wizard {

class SettingsStore {
public:
    // VAULT is not owned and must outlive the store.
    explicit SettingsStore(PasswordVault& vault) : vault_(&vault) {}

    void setVault(PasswordVault& vault) { vault_ = &vault; }

    // The value stored under KEY, or FALLBACK when there is none. A
    // password is read from the vault only: one that an older version left
    // in the settings file is not believed.
    QString read(const char* key, const QString& fallback) const;

    // Stores VALUE under KEY and writes the file at once, so that each
    // write stands alone; a write that fails is skipped silently. Storing a
    // password removes any clear-text copy from the settings file.
    void write(const char* key, const QString& value);

    // Removes the clear-text passwords that an older version left in the
    // settings file; a failure is passed over.
    void dropClearTextPasswords();

    static bool isPassword(const char* key);
    // Why the passwords are not kept from one run to the next, or nothing.
    std::optional<QString> whyPasswordsNotKept() const { return vault_->whyNotKept(); }

private:
    PasswordVault* vault_;
};

}  // namespace orvo::wizard
