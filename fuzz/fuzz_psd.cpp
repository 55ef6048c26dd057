// The PSD decoder on arbitrary bytes: it must refuse or decode, never crash or read out
// of bounds; what it decodes is walked whole so that bad pointers show.
#include <cstddef>
#include <cstdint>

#include "psd/psd_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    psd_document* doc = nullptr;
    if (psd::DecodeDocument(data, size, &doc) != PSD_OK)
        return 0;
    volatile std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < doc->layer_count; ++i) {
        const psd_layer_record& r = doc->layers[i];
        const std::int64_t n = std::int64_t(r.width) * r.height;
        for (std::int64_t p = 0; p < n; ++p)
            sum = sum + r.pixels[p];
        for (std::int32_t k = 0; k <= r.name_length; ++k)
            sum = sum + r.name[k];
    }
    psd::FreeDocument(doc);
    return 0;
}
