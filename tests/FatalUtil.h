// Runs code that must end in a fatal engine error and hands back the error's text.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/base/Exception.h"

namespace testutil {

// The message of the general (code 0) engine exception that body throws; a test failure when
// it throws none.
inline std::string FatalMessage(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), 0);
        return e.Message();
    }
    ADD_FAILURE() << "no fatal error";
    return "";
}

} // namespace testutil
