// The pixel budget of one open, import or drop follows the machine's memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <limits>

#include "imagelib/pixel_budget.h"

namespace {

TEST(PixelBudget, AQuarterOfPhysicalMemoryNeverBelowOneLargestImage) {
    constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
    const struct {
        std::uint64_t bytes;
        std::int64_t pixels;
    } cases[] = {
        {0, std::int64_t(1) << 28},
        {2 * GiB, std::int64_t(1) << 28},
        {4 * GiB, std::int64_t(1) << 28},  // a quarter is 1 GiB: exactly the floor
        {4 * GiB + 16, (std::int64_t(1) << 28) + 1},
        {24 * GiB, std::int64_t(6) << 28},  // 6 GiB of 32-bit pixels
        {std::numeric_limits<std::uint64_t>::max(), std::int64_t(std::numeric_limits<std::uint64_t>::max() >> 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quill::PixelBudgetFor(c.bytes), c.pixels) << c.bytes;
}

// This machine's budget is what the rule gives for its memory; it is every operation's
// default, and an explicit limit still holds.
TEST(PixelBudget, OperationsGetTheMachinesBudget) {
    const std::uint64_t memory = std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGE_SIZE));
    const std::int64_t machine = quill::PixelBudgetFor(memory);
    EXPECT_EQ(quill::DefaultPixelBudget(), machine);
    EXPECT_EQ(quill::RemainingPixels(), machine);
    {
        quill::CPixelBudgetScope operation;
        EXPECT_EQ(operation.Limit(), machine);
        // More than one largest image fits in total wherever the machine has room for it.
        if (machine > quill::min_pixel_budget) {
            EXPECT_NO_THROW(quill::ChargePixels("a", quill::min_pixel_budget));
            EXPECT_NO_THROW(quill::ChargePixels("b", machine - quill::min_pixel_budget));
        } else {
            EXPECT_NO_THROW(quill::ChargePixels("a", machine));
        }
        EXPECT_THROW(quill::ChargePixels("c", 1), quill::PixelBudgetExceeded);
    }
    quill::CPixelBudgetScope explicit_limit(1000);
    EXPECT_EQ(quill::RemainingPixels(), 1000);
    EXPECT_THROW(quill::ChargePixels("d", 1001), quill::PixelBudgetExceeded);
}

}  // namespace
