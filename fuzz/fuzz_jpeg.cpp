// Feeds arbitrary bytes to the JPEG reader through a file, as textures arrive.
#include "fuzz/image_reader_fuzz.h"
#include "imagelib/pixel_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A few hundred arithmetic-coded bytes can be a valid file of 2^28 pixels; a smaller
    // budget keeps each input within the fuzzer's time and memory limits.
    quill::CPixelBudgetScope budget(std::int64_t(1) << 24);
    return fuzz::ReadImage(data, size, ".jpg", quill::LoadJpeg);
}
