// JPEG files made at test time, for the readers' tests and the hostile-input benchmark.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quill_test {

// An RGB JPEG (4:4:4) of a flat grey, or of noise; progressive files hold every
// coefficient until the end. Arithmetic coding spends far less than a bit on a flat block.
inline std::vector<std::uint8_t> MakeJpeg(int w, int h, bool progressive, bool noise = false,
                                          bool arithmetic = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&c);
    c.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(w) * 3, 128);
    std::uint32_t seed = 1;
    while (c.next_scanline < c.image_height) {
        if (noise)
            for (JSAMPLE& v : row)
                v = JSAMPLE((seed = seed * 1103515245u + 12345u) >> 24);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return bytes;
}

// Rewrites the frame header's size, leaving the scan data as it was.
inline void DeclareJpegSize(std::vector<std::uint8_t>& jpeg, int w, int h) {
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2 || jpeg[i + 1] == 0xC9 ||
                                jpeg[i + 1] == 0xCA)) {
            jpeg[i + 5] = std::uint8_t(h >> 8);
            jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8);
            jpeg[i + 8] = std::uint8_t(w);
            return;
        }
}

}  // namespace quill_test
