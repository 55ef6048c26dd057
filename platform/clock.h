// A millisecond clock the editor reads for render and playback times. Tests hand the
// window a clock of their own, so the times it shows are predictable.
#pragma once

#include <cstdint>

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds since an arbitrary start; wraps around like any 32-bit tick count,
    // so differences stay right across the wrap.
    virtual std::uint32_t Milliseconds() = 0;
};

// A monotonic clock shared by the whole process.
TClock& SystemClock();
