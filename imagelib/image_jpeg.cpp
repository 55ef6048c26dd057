// JPEG reading through libjpeg. The library's error exit jumps back into ReadJpeg's own
// frame, which owns nothing with a destructor; the message is thrown from LoadJpeg, so no
// exception ever crosses the library's C frames.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "platform/file_open.h"
#include "platform/message_text.h"

namespace quill {

namespace {

// Until the header is read, and beyond what the declared size needs: the library's own
// tables and row buffers.
constexpr long kJpegBaseMemory = 32L << 20;

// More scans than any encoder writes: each one costs its own set-up.
constexpr std::uint64_t kMaxScans = 1000;

// The blocks all scans together may visit: 32 full passes over the image (a pass being one
// scan of every component), or kMinScanVisits when that is more. Standard progressive
// scripts make a handful of passes; a visit costs about 10 ns, so the floor stays near 0.2 s.
constexpr std::uint64_t kMaxScanPasses = 32;
constexpr std::uint64_t kMinScanVisits = std::uint64_t(1) << 24;

struct JpegErrorManager {
    jpeg_error_mgr base;  // first, so the library's pointer is also ours
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings and trace messages are dropped.
void JpegOutputMessage(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
}

void JpegResetErrorMgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// The progress monitor, with what the decode has visited so far.
struct ScanProgress {
    jpeg_progress_mgr base;  // first, so the library's pointer is also ours
    int scan = 0;            // the last scan counted
    std::uint64_t visits = 0;
    std::uint64_t max_visits = UINT64_MAX;  // set once the header is read
};

// Stops a decode past the scan limit or the visit bound, whatever the count made before
// decoding missed. Each scan is counted once its header has been read.
void JpegProgress(j_common_ptr common) {
    if (!common->is_decompressor)
        return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* progress = reinterpret_cast<ScanProgress*>(cinfo->progress);
    bool over = std::uint64_t(cinfo->input_scan_number) > kMaxScans;
    if (!over && cinfo->input_scan_number != progress->scan && cinfo->comps_in_scan > 0) {
        progress->scan = cinfo->input_scan_number;
        progress->visits += std::uint64_t(cinfo->MCUs_per_row) * cinfo->MCU_rows_in_scan * std::uint64_t(cinfo->blocks_in_MCU);
        over = progress->visits > progress->max_visits;
    }
    if (over)
        std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Decompressor {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    ScanProgress progress;
    bool created = false;
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

bool CreateDecompressor(Decompressor& d) {
    if (setjmp(d.err.jump))
        return false;
    d.created = true;  // the struct starts zeroed, so destroying a half-made one is safe
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.mem->max_memory_to_use = kJpegBaseMemory;
    d.progress.base.progress_monitor = JpegProgress;
    d.cinfo.progress = &d.progress.base;
    return true;
}

// The component ids a start-of-scan header lists (none when the header is malformed, which
// the library refuses when it gets there).
struct ScanComponents {
    int count = 0;
    int ids[MAX_COMPS_IN_SCAN] = {};
};

// The scans a file holds: how many, the components of the first kMaxScans, and their
// entropy-coded bytes (what follows each start-of-scan header up to the marker that ends
// it). Other segments are skipped, so padding such as comments counts for nothing.
struct ScanData {
    std::uint64_t scans = 0;
    std::uint64_t bytes = 0;
    std::vector<ScanComponents> components;
};

class FileBytes {
public:
    explicit FileBytes(std::FILE* file) : file_(file) {}

    int Get() { return pos_ < len_ || Fill() ? buffer_[pos_++] : -1; }

    bool Skip(std::size_t n) {
        while (n > 0) {
            if (pos_ == len_ && !Fill())
                return false;
            const std::size_t step = std::min(n, len_ - pos_);
            pos_ += step;
            n -= step;
        }
        return true;
    }

    // Adds the entropy-coded bytes up to the next marker other than a restart to count;
    // returns that marker, or -1 at the end of the file.
    int Entropy(std::uint64_t& count) {
        for (;;) {
            if (pos_ == len_ && !Fill())
                return -1;
            const unsigned char* from = buffer_.data() + pos_;
            const void* ff = std::memchr(from, 0xFF, len_ - pos_);
            if (!ff) {
                count += len_ - pos_;
                pos_ = len_;
                continue;
            }
            const std::size_t n = std::size_t(static_cast<const unsigned char*>(ff) - from);
            count += n;
            pos_ += n + 1;
            int c = Get();
            while (c == 0xFF)  // fill bytes
                c = Get();
            if (c < 0)
                return -1;
            if (c != 0 && (c < 0xD0 || c > 0xD7))
                return c;
            count += 2;  // a stuffed 0xFF or a restart marker
        }
    }

private:
    bool Fill() {
        pos_ = 0;
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        return len_ > 0;
    }

    std::FILE* file_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(std::size_t(1) << 16);
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

ScanData MeasureScans(std::FILE* file) {
    ScanData data;
    FileBytes in(file);
    if (in.Get() != 0xFF || in.Get() != 0xD8)
        return data;  // the library refuses it
    int marker = -1;  // read already, at the end of a scan
    for (;;) {
        if (marker < 0) {
            int c = in.Get();
            while (c >= 0 && c != 0xFF)  // stray bytes between segments
                c = in.Get();
            while (c == 0xFF)
                c = in.Get();
            if (c < 0)
                break;
            marker = c;
        }
        const int code = marker;
        marker = -1;
        if (code == 0xD9)  // end of image
            break;
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;  // no length follows
        const int high = in.Get(), low = in.Get();
        if (low < 0)
            break;
        const int length = high << 8 | low;
        if (code == 0xDA && length >= 3 && data.scans < kMaxScans) {
            ScanComponents scan;
            const int n = in.Get();
            if (n >= 1 && n <= MAX_COMPS_IN_SCAN && length == 6 + 2 * n) {
                for (int i = 0; i < n; ++i) {
                    scan.ids[i] = in.Get();
                    in.Get();  // table selectors
                }
                scan.count = n;
                if (!in.Skip(3))
                    break;
            } else if (!in.Skip(std::size_t(length - 3))) {
                break;
            }
            data.components.push_back(scan);
        } else if (length > 2 && !in.Skip(std::size_t(length - 2))) {
            break;  // a length below 2 skips nothing more, as in the library, which reads on
        }
        if (code == 0xDA) {
            ++data.scans;
            marker = in.Entropy(data.bytes);
            if (marker < 0)
                break;
        }
    }
    return data;
}

std::uint64_t DivRoundUp(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

std::uint64_t McuCount(const jpeg_decompress_struct& cinfo) {
    return DivRoundUp(cinfo.image_width, std::uint64_t(cinfo.max_h_samp_factor) * DCTSIZE) *
           DivRoundUp(cinfo.image_height, std::uint64_t(cinfo.max_v_samp_factor) * DCTSIZE);
}

// The blocks the scans will visit: a scan of one component walks that component's own
// blocks, a scan of several walks whole MCUs. Each id takes the first component of the
// frame with that id not yet in the scan; ids the frame lacks count for nothing (the
// library refuses the scan).
std::uint64_t ScanVisits(const jpeg_decompress_struct& cinfo, const std::vector<ScanComponents>& scans) {
    const std::uint64_t mcus = McuCount(cinfo);
    std::uint64_t visits = 0;
    for (const ScanComponents& scan : scans) {
        std::uint64_t mcu_blocks = 0;
        bool taken[MAX_COMPONENTS] = {};
        for (int i = 0; i < scan.count; ++i)
            for (int c = 0; c < cinfo.num_components && c < MAX_COMPONENTS; ++c) {
                const jpeg_component_info& comp = cinfo.comp_info[c];
                if (comp.component_id != scan.ids[i] || taken[c])
                    continue;
                taken[c] = true;
                if (scan.count == 1)
                    visits += std::uint64_t(comp.width_in_blocks) * comp.height_in_blocks;
                else
                    mcu_blocks += std::uint64_t(comp.h_samp_factor) * std::uint64_t(comp.v_samp_factor);
                break;
            }
        visits += mcus * mcu_blocks;
    }
    return visits;
}

// The blocks of one full pass: a scan of every component, whole MCUs.
std::uint64_t PassBlocks(const jpeg_decompress_struct& cinfo) {
    std::uint64_t mcu_blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        mcu_blocks += std::uint64_t(cinfo.comp_info[c].h_samp_factor) * std::uint64_t(cinfo.comp_info[c].v_samp_factor);
    return McuCount(cinfo) * mcu_blocks;
}

enum ReadResult { read_ok = 0, read_library_error = -1 };

// Reads the header and checks the declared size against the scan data; returns read_ok,
// read_library_error or an error code. coefficient_bytes receives the size of the
// whole-image coefficient buffer the decode will hold (0 for a single-scan file).
int ReadJpegHeader(Decompressor& d, std::FILE* file, const ScanData& scans,
                   std::uint64_t& coefficient_bytes) {
    if (setjmp(d.err.jump))
        return read_library_error;
    jpeg_decompress_struct& cinfo = d.cinfo;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    if (cinfo.out_color_space != JCS_RGB)
        return 1;
    const std::uint64_t pixels = std::uint64_t(cinfo.image_width) * cinfo.image_height;
    if (pixels > std::uint64_t(max_image_pixels))
        return 1;
    d.progress.max_visits = std::max(kMaxScanPasses * PassBlocks(cinfo), kMinScanVisits);
    if (scans.scans > kMaxScans || ScanVisits(cinfo, scans.components) > d.progress.max_visits)
        return read_library_error;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += std::uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    // Progressive files, and files whose first scan leaves out a component, hold every
    // coefficient (64 per block) until the end, rows and columns rounded up to whole MCUs.
    coefficient_bytes = 0;
    if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            const std::uint64_t h = std::uint64_t(comp.h_samp_factor), v = std::uint64_t(comp.v_samp_factor);
            coefficient_bytes += (comp.width_in_blocks + h - 1) / h * h * ((comp.height_in_blocks + v - 1) / v * v);
        }
        coefficient_bytes *= DCTSIZE2 * sizeof(JCOEF);
    }
    // Every Huffman-coded block takes at least one bit (its DC code). Arithmetic coding
    // spends almost nothing on a flat block: there the scans' visits and the pixel budget
    // bound the cost.
    if (!cinfo.arith_code && scans.bytes * 8 < blocks)
        return read_library_error;
    cinfo.mem->max_memory_to_use = kJpegBaseMemory + long(coefficient_bytes);
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_components != 3 ||
        std::uint64_t(cinfo.output_width) * cinfo.output_height > std::uint64_t(max_image_pixels))
        return 1;
    return read_ok;
}

// Multi-scan files are decoded whole here, into the coefficient buffer.
bool StartJpegDecompress(Decompressor& d) {
    if (setjmp(d.err.jump))
        return false;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

bool ReadJpegPixels(Decompressor& d, image32& image) {
    if (setjmp(d.err.jump))
        return false;
    jpeg_decompress_struct& cinfo = d.cinfo;
    const JDIMENSION row_bytes = cinfo.output_width * JDIMENSION(cinfo.output_components) + 3;
    const int buffer_rows = cinfo.rec_outbuf_height > 0 ? cinfo.rec_outbuf_height : 1;
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                   JPOOL_IMAGE, row_bytes, JDIMENSION(buffer_rows));
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, buffer, JDIMENSION(buffer_rows));
        if (got == 0)
            return false;  // a file source never suspends; no progress means no data
        for (JDIMENSION i = 0; i < got; ++i) {
            const JSAMPLE* src = buffer[i];
            std::uint32_t* dst = image.rows[first + i];
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x, src += 3)
                dst[x] = bgra(src[2], src[1], src[0], 255).value;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

CImage* LoadJpeg(const std::string& path, int /*format*/) {
    auto image = std::make_unique<image32>();
    auto d = std::make_unique<Decompressor>();
    d->cinfo.err = jpeg_std_error(&d->err.base);
    d->err.base.error_exit = JpegErrorExit;
    d->err.base.output_message = JpegOutputMessage;
    d->err.base.reset_error_mgr = JpegResetErrorMgr;
    if (!CreateDecompressor(*d))
        throw MessageText("Jpeg read error");

    std::unique_ptr<std::FILE, FileCloser> file(OpenRegularFileStream(path));
    if (!file)
        throw CErrCodeException(2);
    const ScanData scans = MeasureScans(file.get());
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        throw MessageText("Jpeg read error");

    std::uint64_t coefficient_bytes = 0;
    const int header = ReadJpegHeader(*d, file.get(), scans, coefficient_bytes);
    if (header == read_library_error)
        throw MessageText("Jpeg read error");
    if (header != read_ok)
        throw CErrCodeException(header);
    // The coefficient buffer counts against the budget while it lives, as pixels of 4 bytes.
    const std::int64_t coefficient_pixels = std::int64_t((coefficient_bytes + 3) / 4);
    ChargePixels(path, std::int64_t(d->cinfo.output_width) * d->cinfo.output_height + coefficient_pixels);
    struct Refund {
        std::int64_t pixels;
        ~Refund() { RefundPixels(pixels); }
    } refund{coefficient_pixels};

    if (!StartJpegDecompress(*d))
        throw MessageText("Jpeg read error");
    image->create(int(d->cinfo.output_width), int(d->cinfo.output_height));
    if (!ReadJpegPixels(*d, *image))
        throw MessageText("Jpeg read error");

    d.reset();
    file.reset();
    auto result = std::make_unique<CImage>(nullptr);
    result->image = std::move(image);
    return result.release();
}

}  // namespace quill
