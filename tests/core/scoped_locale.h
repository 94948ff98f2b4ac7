// Switches the process's locale for one test; the text-file helper and the
// version reader follow it.
#pragma once

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace orvo::test {

class ScopedLocale {
public:
    // ok() is false when the locale is not installed (see scripts/setup).
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

}  // namespace orvo::test
