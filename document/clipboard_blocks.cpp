/*
 * Turns key frames and layer references into fixed-size byte blocks and back. The helpers write
 * and read 32-bit values byte by byte, low byte first, so the layout does not depend on the host's
 * byte order. A double travels as its 64-bit pattern in two halves, the low half first.
 * DecodeKeyFrame reads every field into a local copy and checks it, and writes the output only
 * when all checks pass. ModuleToken draws one nonzero random value per process.
 */
#include "document/clipboard_blocks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include <unistd.h>

namespace clipblock {

namespace {

// 0x11223344 is stored as the bytes 44 33 22 11.
void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(at[i]) << (8 * i);
    return v;
}

// Signed values travel as their two's-complement pattern: -1 becomes FF FF FF FF and reads back as
// -1.
void PutI32(std::uint8_t* at, std::int32_t v) { PutU32(at, std::uint32_t(v)); }
std::int32_t GetI32(const std::uint8_t* at) { return std::int32_t(GetU32(at)); }

void PutF64(std::uint8_t* at, double v) {
    std::uint64_t bits = 0;
    // memcpy copies the bit pattern without an aliasing cast; NaN and infinity pass through
    // unchanged.
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(at, std::uint32_t(bits));
    PutU32(at + 4, std::uint32_t(bits >> 32));
}

double GetF64(const std::uint8_t* at) {
    const std::uint64_t bits = GetU32(at) | (std::uint64_t(GetU32(at + 4)) << 32);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Both ends count: -2^29 and 2^29 pass, and 2^29 + 1 is refused.
bool InLimit(std::int32_t v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; }

}  // namespace

KeyFrameBlock EncodeKeyFrame(const AnimationAttribute& key) {
    // The block starts zeroed, so bytes 21 to 23 and 41 to 47 stay 0.
    KeyFrameBlock b{};
    PutI32(&b[0], key.rect.Left);
    PutI32(&b[4], key.rect.Top);
    PutI32(&b[8], key.rect.Right);
    PutI32(&b[12], key.rect.Bottom);
    PutI32(&b[16], key.blend_rate);
    b[20] = key.visible ? 1 : 0;
    PutF64(&b[24], key.rot);
    PutI32(&b[32], key.pivotX);
    PutI32(&b[36], key.pivotY);
    b[40] = 0;
    return b;
}

bool DecodeKeyFrame(const KeyFrameBlock& b, AnimationAttribute& key) {
    // The 255 and true given here are overwritten below, once the checks pass.
    AnimationAttribute k(GetI32(&b[0]), GetI32(&b[4]), GetI32(&b[8]), GetI32(&b[12]), 255, true);
    const std::int32_t rate = GetI32(&b[16]);
    const std::uint8_t visible = b[20];
    const double rot = GetF64(&b[24]);
    k.pivotX = GetI32(&b[32]);
    k.pivotY = GetI32(&b[36]);
    // On refusal the caller's key is left untouched. A visibility byte of 2 is refused, and so is
    // an angle that is NaN or infinite.
    if (visible > 1 || !std::isfinite(rot))
        return false;
    for (std::int32_t v : {k.rect.Left, k.rect.Top, k.rect.Right, k.rect.Bottom, k.pivotX, k.pivotY})
        if (!InLimit(v))
            return false;
    // A rate of 300 becomes 255, and -5 becomes 0.
    k.blend_rate = std::clamp(rate, 0, 255);
    k.visible = visible == 1;
    k.rot = rot;
    key = k;
    return true;
}

SpriteBlock EncodeSprite(const SpriteRecord& record) {
    SpriteBlock b{};
    PutU32(&b[0], record.module);
    PutU32(&b[4], record.animation_id);
    PutU32(&b[8], record.sprite_id);
    return b;
}

// The three ids are returned exactly as read; nothing is checked here.
SpriteRecord DecodeSprite(const SpriteBlock& b) { return {GetU32(&b[0]), GetU32(&b[4]), GetU32(&b[8])}; }

std::uint32_t ModuleToken() {
    // The static lambda runs once, on first call. The seed mixes device randomness, the process id
    // and the clock, and the loop redraws until the value is nonzero.
    static const std::uint32_t token = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), std::uint32_t(::getpid()),
                           std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())};
        std::mt19937 engine(seed);
        std::uint32_t t = 0;
        while (t == 0)
            t = engine();
        return t;
    }();
    return token;
}

}  // namespace clipblock
