#include "wizard/settings_store.h"

#include <QSettings>
#include <cstring>

#include "wizard/texts.h"

namespace orvo::wizard {
namespace {

class GroupSettings {
public:
    GroupSettings()
        : settings_(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(keys::kOrganisation),
                    QString::fromUtf8(keys::kApplication)) {
        settings_.beginGroup(QString::fromUtf8(keys::kGroup));
    }
    QSettings* operator->() { return &settings_; }

private:
    QSettings settings_;
};

}  // namespace

bool SettingsStore::isPassword(const char* key) {
    return std::strcmp(key, keys::kPassword[0]) == 0 || std::strcmp(key, keys::kPassword[1]) == 0;
}

QString SettingsStore::read(const char* key, const QString& fallback) const {
    if (isPassword(key)) return vault_->read(QString::fromUtf8(key)).value_or(fallback);
    return GroupSettings()->value(QString::fromUtf8(key), fallback).toString();
}

void SettingsStore::write(const char* key, const QString& value) {
    GroupSettings settings;
    if (isPassword(key)) {
        vault_->write(QString::fromUtf8(key), value);
        settings->remove(QString::fromUtf8(key));
    } else {
        settings->setValue(QString::fromUtf8(key), value);
    }
    settings->sync();
}

void SettingsStore::dropClearTextPasswords() {
    GroupSettings settings;
    bool found = false;
    for (const char* key : keys::kPassword) {
        if (!settings->contains(QString::fromUtf8(key))) continue;
        settings->remove(QString::fromUtf8(key));
        found = true;
    }
    if (found) settings->sync();
}

}  // namespace orvo::wizard
