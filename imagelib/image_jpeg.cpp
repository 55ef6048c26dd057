// JPEG reading through libjpeg. The library's error exit jumps back into ReadJpeg's own
// frame, which owns nothing with a destructor; the message is thrown from LoadJpeg, so no
// exception ever crosses the library's C frames.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <sys/stat.h>

#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "platform/file_open.h"
#include "platform/message_text.h"

namespace quill {

namespace {

// Until the header is read, and beyond what the declared size needs: the library's own
// tables and row buffers.
constexpr long kJpegBaseMemory = 32L << 20;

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Decompressor {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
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
    return true;
}

enum ReadResult { read_ok = 0, read_library_error = -1 };

// Reads the header; returns read_ok, read_library_error or an error code.
int ReadJpegHeader(Decompressor& d, std::FILE* file, std::int64_t file_size) {
    if (setjmp(d.err.jump))
        return read_library_error;
    jpeg_stdio_src(&d.cinfo, file);
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.dct_method = JDCT_ISLOW;
    d.cinfo.do_fancy_upsampling = TRUE;
    if (d.cinfo.out_color_space != JCS_RGB)
        return 1;
    const std::uint64_t pixels = std::uint64_t(d.cinfo.image_width) * d.cinfo.image_height;
    if (pixels > std::uint64_t(max_image_pixels))
        return 1;
    // Every 8 x 8 block of every component takes at least one bit of scan data (its DC
    // code), so a file too short for its declared blocks is damaged, not a huge image.
    std::uint64_t blocks = 0;
    for (int c = 0; c < d.cinfo.num_components; ++c)
        blocks += std::uint64_t(d.cinfo.comp_info[c].width_in_blocks) *
                  d.cinfo.comp_info[c].height_in_blocks;
    // Arithmetic coding can spend far less than a bit on a flat block, so for it the bound is
    // a bit for every 64 blocks: content of any kind takes more, and only a large image of one
    // flat colour takes less.
    const std::uint64_t blocks_per_bit = d.cinfo.arith_code ? 64 : 1;
    if (file_size >= 0 && std::uint64_t(file_size) * 8 * blocks_per_bit < blocks)
        return read_library_error;
    // Progressive files hold every coefficient (2 bytes each, 64 per block) until the end;
    // the bound follows the declared size, so large valid files decode and small hostile
    // ones stay cheap.
    d.cinfo.mem->max_memory_to_use = kJpegBaseMemory + long(blocks * 64 * sizeof(JCOEF));
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != 3 ||
        std::uint64_t(d.cinfo.output_width) * d.cinfo.output_height > std::uint64_t(max_image_pixels))
        return 1;
    return read_ok;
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
    struct stat info {};
    const std::int64_t file_size = ::fstat(fileno(file.get()), &info) == 0 ? info.st_size : -1;

    const int header = ReadJpegHeader(*d, file.get(), file_size);
    if (header == read_library_error)
        throw MessageText("Jpeg read error");
    if (header != read_ok)
        throw CErrCodeException(header);
    ChargePixels(path, std::int64_t(d->cinfo.output_width) * d->cinfo.output_height);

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
