// The main window's fakes (its test support) over the kit's recording host.
#pragma once

#include "main/testsupport/fakehosts.h"
#include "main/testsupport/fakeview.h"

#include "fakehost.h"

namespace Kestrune::test {

// The kit's recording host, without an account, in the product's own skin.
class FakeKit : public ::FakeHost {
public:
    FakeKit()
    {
        username.clear();
        password.clear();
        skin = "0";
    }
};

// The six hosts' fakes over the kit's recording host.
using FakeHost = FakeMainHosts<FakeKit>;

} // namespace Kestrune::test
