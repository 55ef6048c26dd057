// The project reader on arbitrary bytes: it must read, refuse or throw its message texts,
// never crash; what it builds is walked so that bad state shows.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/sprite_data_module.h"
#include "platform/message_text.h"

namespace {

// Textures are never loaded from disk here: a named entry with one cell stands in.
void FakeTexture(TSpriteDataModule& document, const std::string& path) {
    if (path.size() % 7 == 3)
        throw MessageText("Jpeg read error");  // some fail, as real files do
    auto texture = std::make_unique<CImageCell>();
    texture->path = path;
    texture->cells.AddCell(0, 0, 0, 4, 4);
    document.Textures.textures.push_back(std::move(texture));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TSpriteDataModule document;
    document.ClearAnimations();
    bool ok = false;
    try {
        CSAMLReader reader(&document);
        reader.SetTextureLoader(FakeTexture);
        ok = reader.ReadText(reinterpret_cast<const char*>(data), size, "/nonexistent/fuzz.saml");
    } catch (const MessageText&) {
    }
    // Everything that was handed over must be whole.
    volatile std::int64_t sum = ok;
    for (const auto& animation : document.Animations.animations) {
        for (const auto& layer : animation->children) {
            TRect r;
            // Three frames from the first key, in 64 bits: the first key may be INT32_MAX.
            const std::int64_t first = layer->keys.FirstKeyFrame();
            for (std::int64_t f = first; f <= first + 2 && f <= INT32_MAX; ++f) {
                layer->GetRectAt(r, std::int32_t(f));
                sum = sum + r.Left + r.Bottom + layer->GetAlphaAt(std::int32_t(f));
            }
        }
    }
    return 0;
}
