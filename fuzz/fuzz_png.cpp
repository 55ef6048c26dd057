// Feeds arbitrary bytes to the PNG reader through a file, as textures arrive.
#include "fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::ReadImage(data, size, ".png", quill::LoadPng);
}
