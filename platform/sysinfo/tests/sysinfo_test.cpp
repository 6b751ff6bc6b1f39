#include "sysinfo/sysinfo.h"

#include <gtest/gtest.h>

namespace sysinfo {
namespace {

TEST(ComputerName, IsAHostNameWithoutDomain)
{
    auto name = ComputerName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    EXPECT_EQ(name->find('.'), std::string::npos);
}

} // namespace
} // namespace sysinfo
