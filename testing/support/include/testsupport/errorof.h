// The error a call raises, for tests that check its number, source and description.
#pragma once

#include "com/error.h"

#include <gtest/gtest.h>

namespace testsupport {

// Runs f and returns the com::Error it raised; a failure of the test when it raised none.
template <class F>
com::Error ErrorOf(F &&f)
{
    try {
        f();
    } catch (const com::Error &e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return com::Error(0, "", "");
}

} // namespace testsupport
