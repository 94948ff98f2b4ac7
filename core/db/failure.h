// The failure that the system's routines catch and report: a number, the
// text the user sees, and the name of the component that failed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvo {

class Failure : public std::runtime_error {
public:
    // NUMBER must not be 0: 0 means "no failure" to the routines that hold
    // a caught failure.
    Failure(std::int32_t number, std::string description, std::string source)
        : std::runtime_error(description),
          number_(number == 0 ? kUnspecified : number),
          description_(std::move(description)),
          source_(std::move(source)) {}

    std::int32_t number() const { return number_; }
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }

    // E_FAIL, what a provider reports for a failure without a number of its
    // own (a refused TCP connection, a driver-level error).
    static constexpr std::int32_t kUnspecified = -2147467259;

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
};

}  // namespace orvo
