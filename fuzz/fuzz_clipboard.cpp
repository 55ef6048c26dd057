// Feeds arbitrary bytes to the clipboard block decoders: an accepted key frame holds only
// values the model can take, and encodes back to the same fields.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/clipboard_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == clipblock::kSpriteSize) {
        clipblock::SpriteBlock block{};
        std::memcpy(block.data(), data, size);
        if (clipblock::EncodeSprite(clipblock::DecodeSprite(block)) != block)
            std::abort();
        return 0;
    }
    if (size != clipblock::kKeyFrameSize)
        return 0;
    clipblock::KeyFrameBlock block{};
    std::memcpy(block.data(), data, size);
    AnimationAttribute key;
    if (!clipblock::DecodeKeyFrame(block, key))
        return 0;
    const std::int32_t limit = clipblock::kCoordinateLimit;
    for (std::int32_t v : {key.rect.Left, key.rect.Top, key.rect.Right, key.rect.Bottom, key.pivotX, key.pivotY})
        if (v < -limit || v > limit)
            std::abort();
    if (key.blend_rate < 0 || key.blend_rate > 255 || !std::isfinite(key.rot) || key.flip != 0)
        std::abort();
    AnimationAttribute again;
    if (!clipblock::DecodeKeyFrame(clipblock::EncodeKeyFrame(key), again) || !(again == key))
        std::abort();
    return 0;
}
