/*
 * Hands out one process-wide steady_clock wrapper, created on first use, whose millisecond count
 * is truncated to 32 bits.
 */
#include "platform/clock.h"

#include <chrono>

namespace {

class TSteadyClock final : public TClock {
public:
    std::uint32_t Milliseconds() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        return std::uint32_t(static_cast<std::uint64_t>(ms));
    }
};

}  // namespace

TClock& SystemClock() {
    static TSteadyClock clock;
    return clock;
}
