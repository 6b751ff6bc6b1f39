/*
 * Checks FromDouble's rounding to ten-thousandths and its saturation at both ends of the raw
 * range.
 */
#include "com/currency.h"

#include <gtest/gtest.h>

#include <limits>

namespace com {
namespace {

TEST(Currency, RoundsToFourDecimalsHalfToEven)
{
    // 19296.875 ten-thousandths is no half and rounds up to 19297.
    EXPECT_EQ(Currency::FromDouble(1.9296875).Raw(), 19297);
    // Exact halves go to the even neighbour: down here, up on the next line.
    EXPECT_EQ(Currency::FromDouble(0.03125).Raw(), 312); // 312.5 ten-thousandths
    EXPECT_EQ(Currency::FromDouble(0.09375).Raw(), 938); // 937.5
    EXPECT_EQ(Currency::FromDouble(-2.5).Raw(), -25000);
    EXPECT_EQ(Currency::FromInteger(3000).Raw(), 30000000);
    // 1e300 scaled is far past 2^63 and clamps to the largest raw value.
    EXPECT_EQ(Currency::FromDouble(1e300).Raw(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Currency::FromInteger(3000).Whole(), 3000);
    // Near the end of the range but inside it: no saturation.
    EXPECT_EQ(Currency::FromDouble(921000000000000.0).Raw(), 9210000000000000000);
    EXPECT_EQ(Currency::FromDouble(-921000000000000.0).Raw(), -9210000000000000000);
    EXPECT_EQ(Currency::FromDouble(-1e300).Raw(), std::numeric_limits<int64_t>::min());
}

} // namespace
} // namespace com
