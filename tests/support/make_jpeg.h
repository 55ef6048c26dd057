// JPEG files made at test time, for the readers' tests and the hostile-input benchmark.
#pragma once

#include <jpeglib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

namespace quill_test {

// How MakeJpeg writes a file. The luma's sampling factors (chroma always 1 x 1), and, when
// scans is not empty, the scan script in place of the library's progression.
struct JpegOptions {
    bool progressive = false;
    bool noise = false;
    bool arithmetic = false;
    int luma_h = 1, luma_v = 1;
    std::vector<jpeg_scan_info> scans;
};

// A scan of the listed components (0 to 2) over coefficients ss to se, successive
// approximation bits ah and al.
inline jpeg_scan_info JpegScanOf(std::initializer_list<int> components, int ss, int se, int ah = 0, int al = 0) {
    jpeg_scan_info s{};
    for (const int c : components)
        s.component_index[s.comps_in_scan++] = c;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

// A script of spectral selection alone, no refinement scans: the DC of all three, then
// the AC of each component in one or two bands.
inline std::vector<jpeg_scan_info> SpectralSelectionScans() {
    return {JpegScanOf({0, 1, 2}, 0, 0), JpegScanOf({0}, 1, 9), JpegScanOf({0}, 10, 63),
            JpegScanOf({1}, 1, 63), JpegScanOf({2}, 1, 63)};
}

// An RGB JPEG (4:4:4 unless asked) of a flat grey, or of noise; progressive files hold
// every coefficient until the end. Arithmetic coding spends far less than a bit on a flat block.
inline std::vector<std::uint8_t> MakeJpeg(int w, int h, const JpegOptions& o) {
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
    c.comp_info[0].h_samp_factor = o.luma_h;
    c.comp_info[0].v_samp_factor = o.luma_v;
    if (!o.scans.empty()) {
        c.scan_info = o.scans.data();
        c.num_scans = int(o.scans.size());
    } else if (o.progressive) {
        jpeg_simple_progression(&c);
    }
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(w) * 3, 128);
    std::uint32_t seed = 1;
    while (c.next_scanline < c.image_height) {
        if (o.noise)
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

inline std::vector<std::uint8_t> MakeJpeg(int w, int h, bool progressive, bool noise = false,
                                          bool arithmetic = false) {
    JpegOptions o;
    o.progressive = progressive;
    o.noise = noise;
    o.arithmetic = arithmetic;
    return MakeJpeg(w, h, o);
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

// Where each scan lies: from its start-of-scan marker up to the marker after its data.
struct JpegScan {
    std::size_t begin, end;
};

inline std::vector<JpegScan> FindJpegScans(const std::vector<std::uint8_t>& jpeg) {
    std::vector<JpegScan> scans;
    std::size_t i = 2;
    while (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xD9) {
        const std::size_t next = i + 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] != 0xDA) {
            i = next;
            continue;
        }
        std::size_t end = next;
        while (end + 1 < jpeg.size() &&
               !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
            ++end;
        scans.push_back({i, end});
        i = end;
    }
    return scans;
}

// Repeats the last scan until the file holds count scans. The decoder warns about the
// progression and goes on, refining the same coefficients again.
inline void RepeatLastJpegScan(std::vector<std::uint8_t>& jpeg, std::size_t count) {
    const std::vector<JpegScan> scans = FindJpegScans(jpeg);
    const std::vector<std::uint8_t> last(jpeg.begin() + std::ptrdiff_t(scans.back().begin),
                                         jpeg.begin() + std::ptrdiff_t(scans.back().end));
    std::vector<std::uint8_t> copies;
    for (std::size_t n = scans.size(); n < count; ++n)
        copies.insert(copies.end(), last.begin(), last.end());
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(scans.back().end), copies.begin(), copies.end());
}

// Puts count zero bytes at the start of the first scan's entropy-coded data: the decoder
// reads them as data.
inline void PadFirstJpegScan(std::vector<std::uint8_t>& jpeg, std::size_t count) {
    const JpegScan first = FindJpegScans(jpeg).front();
    const std::size_t data = first.begin + 2 + (std::size_t(jpeg[first.begin + 2]) << 8 | jpeg[first.begin + 3]);
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(data), count, 0);
}

// Pads the file with comment segments after its start marker until it is size bytes long.
inline void PadJpeg(std::vector<std::uint8_t>& jpeg, std::size_t size) {
    std::vector<std::uint8_t> padding;
    while (jpeg.size() + padding.size() + 4 <= size) {
        const std::size_t body = std::min<std::size_t>(size - jpeg.size() - padding.size() - 4, 65533);
        padding.insert(padding.end(), {0xFF, 0xFE, std::uint8_t((body + 2) >> 8), std::uint8_t(body + 2)});
        padding.insert(padding.end(), body, 'p');
    }
    jpeg.insert(jpeg.begin() + 2, padding.begin(), padding.end());
}

// Decodes a valid file with the library alone, as djpeg does with the reader's settings
// (slow integer DCT, fancy upsampling), handing each RGB row to row.
inline void DecodeJpegRows(const std::vector<std::uint8_t>& jpeg,
                           const std::function<void(int y, const std::uint8_t* rgb)>& row) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = TRUE;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<JSAMPLE> line(std::size_t(d.output_width) * 3);
    while (d.output_scanline < d.output_height) {
        const int y = int(d.output_scanline);
        JSAMPROW r = line.data();
        jpeg_read_scanlines(&d, &r, 1);
        row(y, line.data());
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

}  // namespace quill_test
