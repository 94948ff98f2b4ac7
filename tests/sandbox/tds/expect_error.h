// Checks that a codec call fails with a given TdsError code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sandbox/tds/error.h"

namespace orvo::sandbox::tds::test {

// Runs CALL and records a failure named LABEL unless it throws TdsError
// with CODE.
template <typename Call>
void expectTdsError(TdsErrc code, const std::string& label, Call&& call) {
    try {
        call();
        ADD_FAILURE() << label << ": no error, expected " << errcName(code);
    } catch (const TdsError& e) {
        EXPECT_EQ(errcName(e.code()), std::string(errcName(code))) << label << ": " << e.what();
    }
}

}  // namespace orvo::sandbox::tds::test
