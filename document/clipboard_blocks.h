// The two clipboard blocks of the editor as bytes: one key frame (48 bytes) and a layer
// reference (12 bytes), little-endian. Blocks read back come from outside the program:
// the decoder checks every value before the model sees it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "document/timeline.h"

namespace clipblock {

constexpr std::size_t kKeyFrameSize = 48;
constexpr std::size_t kSpriteSize = 12;
// Rectangle sides and pivot offsets beyond this are refused, so that every sum and
// width the model forms from them stays within 32 bits.
constexpr std::int32_t kCoordinateLimit = 1 << 29;

using KeyFrameBlock = std::array<std::uint8_t, kKeyFrameSize>;
using SpriteBlock = std::array<std::uint8_t, kSpriteSize>;

// Little-endian, padding bytes 0; the flip field is written as 0.
KeyFrameBlock EncodeKeyFrame(const AnimationAttribute& key);
// False when the block is refused (angle not finite, visibility other than 0 or 1,
// coordinates beyond the limit); the blend rate is clamped to 0..255. Flips are not read.
bool DecodeKeyFrame(const KeyFrameBlock& block, AnimationAttribute& key);

struct SpriteRecord {
    std::uint32_t module = 0;
    std::uint32_t animation_id = 0;
    std::uint32_t sprite_id = 0;
};
SpriteBlock EncodeSprite(const SpriteRecord& record);
SpriteRecord DecodeSprite(const SpriteBlock& block);

// A random token drawn once per process: it marks the sprite blocks this process wrote,
// whose ids name objects of this document.
std::uint32_t ModuleToken();

}  // namespace clipblock
