// Layered PSD reading: version 1 files, RGB, CMYK and grayscale at 8 or 16 bits per
// channel, with raw, PackBits, ZIP and ZIP-with-prediction channel data. Every length, count and
// offset is checked against the bytes at hand before it is used.
#include "psd/psd_decoder.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace psd {
namespace {

struct DecodeError {
    std::int32_t status;
};

[[noreturn]] void Fail(std::int32_t status) { throw DecodeError{status}; }

// A bounded view of the file; reading past its end is a corrupt file.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - pos_; }
    std::size_t position() const { return pos_; }

    const std::uint8_t* take(std::size_t n) {
        if (n > remaining())
            Fail(PSD_ERR_CORRUPT);
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    void skip(std::size_t n) { take(n); }
    Reader sub(std::size_t n) {
        const std::uint8_t* p = take(n);
        return Reader(p, n);
    }
    bool starts_with(const char* tag) const {
        return remaining() >= 4 && std::memcmp(data_ + pos_, tag, 4) == 0;
    }

    std::uint8_t u8() { return *take(1); }
    std::uint16_t u16() {
        const std::uint8_t* p = take(2);
        return std::uint16_t((p[0] << 8) | p[1]);
    }
    std::int16_t i16() { return std::int16_t(u16()); }
    std::uint32_t u32() {
        const std::uint8_t* p = take(4);
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
               (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    }
    std::int32_t i32() { return std::int32_t(u32()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Where the file's bytes come from: a block in memory, or a file read piece by piece so
// that only the part being decoded is held.
class Source {
public:
    explicit Source(std::uint64_t size) : size_(size) {}
    virtual ~Source() = default;
    std::uint64_t size() const { return size_; }
    // The n bytes at offset, inside size(); the pointer lives until storage changes.
    virtual const std::uint8_t* read(std::uint64_t offset, std::size_t n,
                                     std::vector<std::uint8_t>& storage) = 0;

private:
    std::uint64_t size_;
};

class MemorySource : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : Source(size), data_(data) {}
    const std::uint8_t* read(std::uint64_t offset, std::size_t, std::vector<std::uint8_t>&) override {
        return data_ + offset;
    }

private:
    const std::uint8_t* data_;
};

class FileSource : public Source {
public:
    FileSource(int fd, std::uint64_t size) : Source(size), fd_(fd) {}
    const std::uint8_t* read(std::uint64_t offset, std::size_t n,
                             std::vector<std::uint8_t>& storage) override {
        storage.resize(n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, storage.data() + done, n - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Fail(PSD_ERR_READ);
            done += std::size_t(got);
        }
        return storage.data();
    }

private:
    int fd_;
};

// A bounded stretch of the source read front to back; reading past its end is a
// corrupt file. Only what is asked for is read.
class Cursor {
public:
    Cursor(Source& source, std::uint64_t begin, std::uint64_t end)
        : source_(&source), pos_(begin), end_(end) {}

    std::uint64_t remaining() const { return end_ - pos_; }

    void skip(std::uint64_t n) {
        if (n > remaining())
            Fail(PSD_ERR_CORRUPT);
        pos_ += n;
    }
    Cursor sub(std::uint64_t n) {
        const std::uint64_t begin = pos_;
        skip(n);
        return Cursor(*source_, begin, pos_);
    }
    // The next n bytes, held in storage unless the source is in memory.
    Reader chunk(std::uint64_t n, std::vector<std::uint8_t>& storage) {
        const std::uint64_t begin = pos_;
        skip(n);
        return Reader(source_->read(begin, std::size_t(n), storage), std::size_t(n));
    }
    std::uint16_t u16() {
        std::vector<std::uint8_t>& s = small_;
        return chunk(2, s).u16();
    }
    std::uint32_t u32() {
        std::vector<std::uint8_t>& s = small_;
        return chunk(4, s).u32();
    }

private:
    Source* source_;
    std::uint64_t pos_;
    std::uint64_t end_;
    std::vector<std::uint8_t> small_;
};

struct ChannelInfo {
    std::int16_t id = 0;
    std::uint32_t length = 0;
};

struct LayerInfo {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<ChannelInfo> channels;
    std::int32_t blend_mode = PSD_BLEND_NORMAL;
    std::uint8_t opacity = 255;
    bool visible = true;
    std::int32_t type = PSD_LAYER_PIXEL;
    std::u16string name;
};

// What the module owns behind one psd_document.
struct Holder {
    psd_document document{};
    std::vector<psd_layer_record> records;
    std::vector<std::unique_ptr<std::uint32_t[]>> pixels;
    std::vector<std::unique_ptr<std::uint16_t[]>> names;
};

struct BlendKey {
    char key[5];
    std::int32_t mode;
};

constexpr BlendKey blend_keys[] = {
    {"norm", PSD_BLEND_NORMAL},        {"diss", PSD_BLEND_DISSOLVE},
    {"dark", PSD_BLEND_DARKEN},        {"mul ", PSD_BLEND_MULTIPLY},
    {"idiv", PSD_BLEND_COLOR_BURN},    {"lbrn", PSD_BLEND_LINEAR_BURN},
    {"lite", PSD_BLEND_LIGHTEN},       {"scrn", PSD_BLEND_SCREEN},
    {"div ", PSD_BLEND_COLOR_DODGE},   {"lddg", PSD_BLEND_LINEAR_DODGE},
    {"over", PSD_BLEND_OVERLAY},       {"sLit", PSD_BLEND_SOFT_LIGHT},
    {"hLit", PSD_BLEND_HARD_LIGHT},    {"vLit", PSD_BLEND_VIVID_LIGHT},
    {"lLit", PSD_BLEND_LINEAR_LIGHT},  {"pLit", PSD_BLEND_PIN_LIGHT},
    {"hMix", PSD_BLEND_HARD_MIX},      {"diff", PSD_BLEND_DIFFERENCE},
    {"smud", PSD_BLEND_EXCLUSION},     {"hue ", PSD_BLEND_HUE},
    {"sat ", PSD_BLEND_SATURATION},    {"colr", PSD_BLEND_COLOR},
    {"lum ", PSD_BLEND_LUMINOSITY},    {"pass", PSD_BLEND_PASS_THROUGH},
    {"dkCl", PSD_BLEND_DARKER_COLOR},  {"lgCl", PSD_BLEND_LIGHTER_COLOR},
    {"fsub", PSD_BLEND_SUBTRACT},      {"fdiv", PSD_BLEND_DIVIDE},
};

// Keys of the extra-information blocks that make a layer an adjustment or fill layer.
constexpr const char* adjustment_keys[] = {
    "levl", "curv", "brit", "blnc", "hue ", "hue2", "selc", "thrs", "nvrt", "post",
    "mixr", "grdm", "phfl", "expA", "vibA", "CgEd", "clrL", "blwh", "SoCo", "GdFl",
    "PtFl", "brst",
};

// A key of a newer writer is no reason to refuse the file: its layer is still read.
std::int32_t BlendModeOf(const std::uint8_t* key) {
    for (const BlendKey& b : blend_keys)
        if (std::memcmp(b.key, key, 4) == 0)
            return b.mode;
    return PSD_BLEND_UNKNOWN;
}

bool IsAdjustmentKey(const std::uint8_t* key) {
    for (const char* k : adjustment_keys)
        if (std::memcmp(k, key, 4) == 0)
            return true;
    return false;
}

// Pascal names carry no encoding; writers today put UTF-8 there, older ones a single-byte
// code page, which is read as Latin-1 when the bytes are not valid UTF-8.
std::u16string DecodeByteName(const std::uint8_t* p, std::size_t n) {
    std::u16string out;
    std::size_t i = 0;
    bool valid = true;
    while (i < n && valid) {
        const std::uint8_t c = p[i];
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1Fu;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0Fu;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07u;
            len = 4;
        } else {
            valid = false;
            break;
        }
        if (len > n - i) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        if (!valid)
            break;
        const std::uint32_t min_cp[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_cp[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            valid = false;
            break;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    if (valid)
        return out;
    out.clear();
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(char16_t(p[k]));
    return out;
}

void CheckEdges(LayerInfo& layer) {
    const std::int64_t t = layer.top, l = layer.left, b = layer.bottom, r = layer.right;
    for (std::int64_t v : {t, l, b, r})
        if (v > max_layer_coordinate || v < -max_layer_coordinate)
            Fail(PSD_ERR_TOO_LARGE);
    if (b < t || r < l)
        Fail(PSD_ERR_CORRUPT);
    const std::uint64_t w = std::uint64_t(r - l), h = std::uint64_t(b - t);
    if (w > max_layer_pixels || h > max_layer_pixels || w * h > max_layer_pixels)
        Fail(PSD_ERR_TOO_LARGE);
}

void ReadExtraBlocks(Reader& r, LayerInfo& layer, bool& has_unicode_name) {
    // Block lengths are meant to be even; some writers leave out the pad byte, so a
    // block that ends where no signature follows ends the list instead of the file.
    while (r.remaining() >= 12 && (r.starts_with("8BIM") || r.starts_with("8B64"))) {
        r.skip(4);
        const std::uint8_t* key = r.take(4);
        const std::uint32_t length = r.u32();
        Reader block = r.sub(length);
        if ((length & 1u) && r.remaining() > 0 && !r.starts_with("8BIM") &&
            !r.starts_with("8B64"))
            r.skip(1);
        if (std::memcmp(key, "luni", 4) == 0) {
            const std::uint32_t count = block.u32();
            if (count > block.remaining() / 2)
                Fail(PSD_ERR_CORRUPT);
            std::u16string name;
            name.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                name.push_back(char16_t(block.u16()));
            while (!name.empty() && name.back() == 0)
                name.pop_back();
            layer.name = std::move(name);
            has_unicode_name = true;
        } else if (std::memcmp(key, "lsct", 4) == 0 || std::memcmp(key, "lsdk", 4) == 0) {
            const std::uint32_t kind = block.u32();
            if (kind == 1 || kind == 2)
                layer.type = PSD_LAYER_FOLDER;
            else if (kind == 3)
                layer.type = PSD_LAYER_FOLDER_END;
            else if (kind != 0)
                Fail(PSD_ERR_CORRUPT);
        } else if (IsAdjustmentKey(key)) {
            if (layer.type == PSD_LAYER_PIXEL)
                layer.type = PSD_LAYER_ADJUSTMENT;
        }
    }
}

LayerInfo ReadLayerRecord(Cursor& c) {
    LayerInfo layer;
    std::vector<std::uint8_t> storage;
    Reader r = c.chunk(18, storage);  // the edges and the channel count
    layer.top = r.i32();
    layer.left = r.i32();
    layer.bottom = r.i32();
    layer.right = r.i32();
    CheckEdges(layer);
    const std::uint16_t channel_count = r.u16();
    // Colours, transparency and masks; the format allows no more.
    if (channel_count > 56)
        Fail(PSD_ERR_CORRUPT);
    layer.channels.resize(channel_count);
    r = c.chunk(6u * channel_count, storage);
    for (ChannelInfo& ch : layer.channels) {
        ch.id = r.i16();
        ch.length = r.u32();
    }
    r = c.chunk(16, storage);
    if (!r.starts_with("8BIM"))
        Fail(PSD_ERR_CORRUPT);
    r.skip(4);
    layer.blend_mode = BlendModeOf(r.take(4));
    layer.opacity = r.u8();
    r.skip(1);  // clipping
    const std::uint8_t flags = r.u8();
    layer.visible = (flags & 0x02) == 0;
    r.skip(1);  // filler
    Reader extra = c.chunk(r.u32(), storage);
    extra.skip(extra.u32());  // layer mask
    extra.skip(extra.u32());  // blending ranges
    const std::uint8_t name_length = extra.u8();
    const std::uint8_t* name_bytes = extra.take(name_length);
    // The Pascal name is padded to a multiple of four bytes, length byte included.
    const std::size_t pad = (4 - (std::size_t(name_length) + 1) % 4) % 4;
    extra.skip(pad < extra.remaining() ? pad : extra.remaining());
    bool has_unicode_name = false;
    ReadExtraBlocks(extra, layer, has_unicode_name);
    if (!has_unicode_name)
        layer.name = DecodeByteName(name_bytes, name_length);
    return layer;
}

// Stored bytes are read, and decoded samples handed on, at most this many at a time, so
// neither a channel's stored data nor its samples are ever held whole beside the pixels.
constexpr std::size_t default_piece = std::size_t(1) << 20;
std::size_t g_piece = default_piece;

// A piece holds whole 16-bit samples.
std::size_t PieceBytes() { return g_piece & ~std::size_t(1); }

// A channel's stored bytes, read front to back a piece at a time; reading past their end
// is a corrupt file.
class ByteStream {
public:
    ByteStream(Cursor in, std::vector<std::uint8_t>& storage) : in_(std::move(in)), storage_(&storage) {}

    bool empty() const { return avail_ == 0 && in_.remaining() == 0; }
    // At least one and at most want of the next bytes; valid until the next call.
    const std::uint8_t* next(std::size_t want, std::size_t& got) {
        if (avail_ == 0) {
            const std::uint64_t n = in_.remaining() < PieceBytes() ? in_.remaining() : PieceBytes();
            if (n == 0)
                Fail(PSD_ERR_CORRUPT);
            p_ = in_.chunk(n, *storage_).take(std::size_t(n));
            avail_ = std::size_t(n);
        }
        got = want < avail_ ? want : avail_;
        const std::uint8_t* p = p_;
        p_ += got;
        avail_ -= got;
        return p;
    }
    std::uint8_t u8() {
        std::size_t got = 0;
        return *next(1, got);
    }

private:
    Cursor in_;
    std::vector<std::uint8_t>* storage_;
    const std::uint8_t* p_ = nullptr;
    std::size_t avail_ = 0;
};

// One channel's decoded sample bytes in file order, gathered a piece at a time; each full
// piece, and the last, is handed on with its offset in the channel.
class SampleOut {
public:
    using HandOn = std::function<void(std::uint8_t* bytes, std::size_t n, std::size_t offset)>;

    SampleOut(std::size_t total, std::vector<std::uint8_t>& buffer, HandOn hand_on)
        : total_(total), buffer_(&buffer), hand_on_(std::move(hand_on)) {
        buffer.resize(total < PieceBytes() ? total : PieceBytes());
    }

    // Bytes still wanted.
    std::size_t left() const { return total_ - done_ - used_; }
    // Where the next bytes go, and how many fit before the piece is handed on.
    std::uint8_t* room(std::size_t& n) {
        const std::size_t space = buffer_->size() - used_;
        n = space < left() ? space : left();
        return buffer_->data() + used_;
    }
    void advance(std::size_t n) {
        used_ += n;
        if (used_ == buffer_->size() || left() == 0) {
            hand_on_(buffer_->data(), used_, done_);
            done_ += used_;
            used_ = 0;
        }
    }
    void put(const std::uint8_t* bytes, std::size_t n) {
        Spread(n, [&](std::uint8_t* to, std::size_t k) {
            std::memcpy(to, bytes, k);
            bytes += k;
        });
    }
    void fill(std::uint8_t value, std::size_t n) {
        Spread(n, [&](std::uint8_t* to, std::size_t k) { std::memset(to, value, k); });
    }

private:
    // Writes n bytes through write(to, k) in the pieces' room; more than the channel wants
    // is damage.
    template <class Write>
    void Spread(std::size_t n, Write&& write) {
        while (n > 0) {
            std::size_t fits = 0;
            std::uint8_t* to = room(fits);
            if (fits == 0)
                Fail(PSD_ERR_CORRUPT);
            const std::size_t k = n < fits ? n : fits;
            write(to, k);
            advance(k);
            n -= k;
        }
    }

    std::size_t total_;
    std::size_t done_ = 0;  // handed on
    std::size_t used_ = 0;  // in the buffer
    std::vector<std::uint8_t>* buffer_;
    HandOn hand_on_;
};

// Inflates exactly the bytes out still wants, a piece at a time; a stream that ends early
// or holds more is corrupt.
void Inflate(Cursor stored, std::vector<std::uint8_t>& storage, SampleOut& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        Fail(PSD_ERR_MEMORY);
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    ByteStream in(std::move(stored), storage);
    // Once out is full, one more byte would show a stream that holds more.
    std::uint8_t extra = 0;
    for (;;) {
        std::size_t room = 0;
        std::uint8_t* to = out.room(room);
        const bool full = room == 0;
        if (full) {
            to = &extra;
            room = 1;
        }
        z.next_out = to;
        z.avail_out = uInt(room);
        if (z.avail_in == 0 && !in.empty()) {
            std::size_t got = 0;
            z.next_in = const_cast<Bytef*>(in.next(PieceBytes(), got));
            z.avail_in = uInt(got);
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = room - z.avail_out;
        if (full && produced > 0)
            Fail(PSD_ERR_CORRUPT);
        if (!full)
            out.advance(produced);
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_OK || (rc == Z_BUF_ERROR && ((!full && z.avail_out == 0) ||
                                                 (z.avail_in == 0 && !in.empty()))))
            continue;
        Fail(PSD_ERR_CORRUPT);  // damaged, or the input ended first
    }
    if (out.left() != 0)
        Fail(PSD_ERR_CORRUPT);
}

// One PackBits row of in_size stored bytes: it must fill its width exactly from its own
// bytes.
void UnpackRow(ByteStream& in, std::size_t in_size, SampleOut& out, std::size_t width) {
    std::size_t i = 0, o = 0;
    while (i < in_size) {
        const std::int8_t n = std::int8_t(in.u8());
        ++i;
        if (n >= 0) {
            const std::size_t count = std::size_t(n) + 1;
            if (count > in_size - i || count > width - o)
                Fail(PSD_ERR_CORRUPT);
            for (std::size_t left = count; left > 0;) {
                std::size_t got = 0;
                const std::uint8_t* bytes = in.next(left, got);
                out.put(bytes, got);
                left -= got;
            }
            i += count;
            o += count;
        } else if (n != -128) {
            const std::size_t count = std::size_t(1 - n);
            if (i >= in_size || count > width - o)
                Fail(PSD_ERR_CORRUPT);
            out.fill(in.u8(), count);
            ++i;
            o += count;
        }
    }
    if (o != width)
        Fail(PSD_ERR_CORRUPT);
}

// How the file stores its pixels: the colour mode and the bytes of one sample.
struct Format {
    enum Mode { Gray, Rgb, Cmyk } mode = Rgb;
    std::size_t sample_bytes = 1;  // 1 or 2 (16-bit, big-endian)

    int colours() const { return mode == Gray ? 1 : mode == Rgb ? 3 : 4; }
};

constexpr int alpha_slot = 4;

// Where a channel goes: 0 to 3 its colour (gray; red, green, blue; or C, M, Y, K),
// alpha_slot for transparency, -1 for channels not kept (masks, spot colours).
int ChannelSlot(std::int16_t id, const Format& format) {
    if (id == -1)
        return alpha_slot;
    return id >= 0 && id < format.colours() ? id : -1;
}

[[noreturn]] void FailCompression(std::uint16_t compression) {
    Fail(PSD_ERR_COMPRESSION + compression);
}

// Checks that a channel's bytes can yield width x height samples at all, before the
// layer's pixels are allocated: PackBits gives at most 128 bytes for 2, deflate at most
// about 1032 for 1. The width is in bytes.
void CheckChannelPlausible(Cursor channel, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t samples = width * height;
    const std::uint16_t compression = channel.u16();
    const std::uint64_t bytes = channel.remaining();
    switch (compression) {
    case 0:
        if (bytes < samples)
            Fail(PSD_ERR_IMPLAUSIBLE);
        break;
    case 1: {
        if (bytes < height * 2)
            Fail(PSD_ERR_CORRUPT);
        const std::uint64_t per_row = (width + 127) / 128 * 2;
        if (bytes - height * 2 < per_row * height)
            Fail(PSD_ERR_IMPLAUSIBLE);
        break;
    }
    case 2:
    case 3:
        if (bytes * 1100 + 64 < samples)
            Fail(PSD_ERR_IMPLAUSIBLE);
        break;
    default:
        FailCompression(compression);
    }
}

// 16 bits to 8, rounded to the nearest value as the PNG reader's reduction does.
inline std::uint8_t To8(std::uint32_t v) { return std::uint8_t((v * 255 + 32895) >> 16); }

// Where a piece of a channel's 8-bit samples goes: samples for pixels from first on.
using Merge = std::function<void(std::size_t first, const std::uint8_t* samples, std::size_t n)>;

// Undoes the prediction of n sample bytes starting at offset in the channel: each sample
// was stored as the difference to the one on its left in its row. previous carries the
// last sample from one piece to the next.
void Unpredict(std::uint8_t* bytes, std::size_t n, std::size_t offset, std::size_t row_bytes,
               std::size_t sample_bytes, unsigned& previous) {
    for (std::size_t i = 0; i < n;) {
        const std::size_t column = (offset + i) % row_bytes;
        const std::size_t run = n - i < row_bytes - column ? n - i : row_bytes - column;
        std::uint8_t* p = bytes + i;
        std::size_t k = 0;
        if (sample_bytes == 1) {
            if (column == 0)
                previous = p[k++];
            for (; k < run; ++k)
                p[k] = std::uint8_t(previous = std::uint8_t(p[k] + previous));
        } else {
            if (column == 0) {
                previous = (unsigned(p[0]) << 8) | p[1];
                k = 2;
            }
            for (; k < run; k += 2) {
                previous = (((unsigned(p[k]) << 8) | p[k + 1]) + previous) & 0xFFFFu;
                p[k] = std::uint8_t(previous >> 8);
                p[k + 1] = std::uint8_t(previous);
            }
        }
        i += run;
    }
}

// Working memory reused from channel to channel: a piece of stored bytes, a piece of row
// counts and a piece of samples.
struct Buffers {
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> counts;
    std::vector<std::uint8_t> samples;
};

// Decodes one channel of width x height samples a piece at a time, handing each piece of
// 8-bit samples to merge; neither its stored bytes nor its samples are held whole.
void DecodeChannel(Cursor channel, std::size_t width, std::size_t height,
                   std::size_t sample_bytes, Buffers& buffers, const Merge& merge) {
    const std::size_t row_bytes = width * sample_bytes;
    const std::size_t bytes = row_bytes * height;
    const std::uint16_t compression = channel.u16();
    unsigned previous = 0;
    SampleOut out(bytes, buffers.samples, [&](std::uint8_t* piece, std::size_t n, std::size_t offset) {
        if (compression == 3)
            Unpredict(piece, n, offset, row_bytes, sample_bytes, previous);
        if (sample_bytes == 2) {
            n /= 2;
            for (std::size_t i = 0; i < n; ++i)
                piece[i] = To8((unsigned(piece[2 * i]) << 8) | piece[2 * i + 1]);
        }
        merge(offset / sample_bytes, piece, n);
    });
    switch (compression) {
    case 0: {
        ByteStream in(std::move(channel), buffers.stored);
        while (out.left() > 0) {
            std::size_t got = 0;
            const std::uint8_t* piece = in.next(out.left(), got);
            out.put(piece, got);
        }
        break;
    }
    case 1: {
        ByteStream counts(channel.sub(std::uint64_t(height) * 2), buffers.counts);
        ByteStream rows(std::move(channel), buffers.stored);
        for (std::size_t y = 0; y < height; ++y) {
            const std::size_t high = counts.u8();
            UnpackRow(rows, (high << 8) | counts.u8(), out, row_bytes);
        }
        break;
    }
    case 2:
    case 3:
        Inflate(std::move(channel), buffers.stored, out);
        break;
    default:
        FailCompression(compression);
    }
    if (out.left() != 0)
        Fail(PSD_ERR_CORRUPT);
}

// Whether the layer has a channel that goes into its pixel block.
bool HoldsPixels(const LayerInfo& layer, const Format& format) {
    for (const ChannelInfo& c : layer.channels)
        if (ChannelSlot(c.id, format) >= 0)
            return true;
    return false;
}

// round(a * b / 255) for a and b from 0 to 255.
inline std::uint32_t MulDiv255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// A layer's channel data, found and checked before any layer's pixels are allocated.
struct LayerData {
    std::vector<Cursor> channels;
    bool has_block = false;  // a pixel block is made for it
    std::size_t black = 0;   // the K channel of a CMYK layer
};

LayerData LocateLayer(Cursor& info, const LayerInfo& layer, const Format& format) {
    LayerData data;
    data.channels.reserve(layer.channels.size());
    for (const ChannelInfo& c : layer.channels)
        data.channels.push_back(info.sub(c.length));
    const std::uint64_t w = std::uint64_t(std::int64_t(layer.right) - layer.left);
    const std::uint64_t h = std::uint64_t(std::int64_t(layer.bottom) - layer.top);
    if (w == 0 || h == 0)
        return data;

    bool seen[4] = {false, false, false, false};
    bool kept = false;
    for (std::size_t i = 0; i < layer.channels.size(); ++i) {
        const int slot = ChannelSlot(layer.channels[i].id, format);
        if (slot < 0)
            continue;
        CheckChannelPlausible(data.channels[i], w * format.sample_bytes, h);
        kept = true;
        if (slot != alpha_slot)
            seen[slot] = true;
        if (format.mode == Format::Cmyk && slot == 3)
            data.black = i;
    }
    bool complete = true;
    for (int c = 0; c < format.colours(); ++c)
        complete = complete && seen[c];
    if (!complete) {
        // Groups and adjustment layers may carry only a mask; they keep no pixels.
        if (layer.type != PSD_LAYER_PIXEL && !kept)
            return data;
        Fail(PSD_ERR_CORRUPT);
    }
    data.has_block = true;
    return data;
}

// Decodes the layer's channels one at a time, a piece at a time, straight into its pixel
// block.
void DecodeLayerPixels(const LayerInfo& layer, LayerData& data, const Format& format,
                       Holder& holder, psd_layer_record& record, Buffers& buffers) {
    record.width = 0;
    record.height = 0;
    if (!data.has_block)
        return;
    const std::size_t w = std::size_t(std::int64_t(layer.right) - layer.left);
    const std::size_t h = std::size_t(std::int64_t(layer.bottom) - layer.top);
    const std::size_t count = w * h;
    std::unique_ptr<std::uint32_t[]> block(new std::uint32_t[count]);
    std::uint32_t* const px = block.get();
    for (std::size_t i = 0; i < count; ++i)
        px[i] = 0xFF000000u;
    auto decode = [&](std::size_t i, const Merge& merge) {
        DecodeChannel(data.channels[i], w, h, format.sample_bytes, buffers, merge);
    };
    const Merge into_alpha = [px](std::size_t first, const std::uint8_t* s, std::size_t n) {
        std::uint32_t* p = px + first;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = (p[i] & 0x00FFFFFFu) | (std::uint32_t(s[i]) << 24);
    };
    // CMYK: samples are stored inverted (255 is no ink), so with C' and K' as stored,
    // red = round(C' * K' / 255); green and blue likewise from M' and Y'. K' waits in the
    // alpha byte until the inks are decoded; the transparency then takes its place.
    const bool cmyk = format.mode == Format::Cmyk;
    if (cmyk)
        decode(data.black, into_alpha);
    bool has_alpha = false;
    for (std::size_t i = 0; i < layer.channels.size(); ++i) {
        const int slot = ChannelSlot(layer.channels[i].id, format);
        if (slot == alpha_slot)
            has_alpha = true;
        if (slot < 0 || slot == alpha_slot || (cmyk && slot == 3))
            continue;
        const int shift = 16 - 8 * slot;  // red, green, blue (cyan, magenta, yellow)
        const std::uint32_t keep = ~(0xFFu << shift);
        if (format.mode == Format::Gray) {
            decode(i, [px](std::size_t first, const std::uint8_t* s, std::size_t n) {
                std::uint32_t* p = px + first;
                for (std::size_t k = 0; k < n; ++k) {
                    const std::uint32_t v = s[k];
                    p[k] = (p[k] & 0xFF000000u) | v | (v << 8) | (v << 16);
                }
            });
        } else if (cmyk) {
            decode(i, [px, shift, keep](std::size_t first, const std::uint8_t* s, std::size_t n) {
                std::uint32_t* p = px + first;
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = (p[k] & keep) | (MulDiv255(s[k], p[k] >> 24) << shift);
            });
        } else {
            decode(i, [px, shift, keep](std::size_t first, const std::uint8_t* s, std::size_t n) {
                std::uint32_t* p = px + first;
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = (p[k] & keep) | (std::uint32_t(s[k]) << shift);
            });
        }
    }
    for (std::size_t i = 0; i < layer.channels.size(); ++i)
        if (ChannelSlot(layer.channels[i].id, format) == alpha_slot)
            decode(i, into_alpha);
    if (cmyk && !has_alpha)
        for (std::size_t i = 0; i < count; ++i)
            px[i] |= 0xFF000000u;
    data.channels.clear();
    record.width = std::int32_t(w);
    record.height = std::int32_t(h);
    record.pixels = block.get();
    holder.pixels.push_back(std::move(block));
}

// The merged image is not decoded, but a file cut short inside it is still damaged.
void CheckMergedImage(Cursor& r, std::uint64_t channels, std::uint64_t width,
                      std::uint64_t height, std::uint64_t sample_bytes) {
    const std::uint16_t compression = r.u16();
    switch (compression) {
    case 0:
        r.skip(channels * width * height * sample_bytes);
        break;
    case 1: {
        // The row counts, read a piece at a time.
        std::vector<std::uint8_t> storage;
        std::uint64_t total = 0;
        for (std::uint64_t left = channels * height; left > 0;) {
            const std::uint64_t n = left < 16384 ? left : 16384;
            Reader counts = r.chunk(n * 2, storage);
            for (std::uint64_t i = 0; i < n; ++i)
                total += counts.u16();
            left -= n;
        }
        r.skip(total);
        break;
    }
    case 2:
    case 3:
        if (r.remaining() == 0)
            Fail(PSD_ERR_CORRUPT);
        break;
    default:
        FailCompression(compression);
    }
}

constexpr std::size_t header_size = 26;

struct Header {
    std::uint16_t channels = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Format format;
};

// The fixed header: what the file is and how large, all known before any pixel data.
Header ReadHeader(Reader& r) {
    if (!r.starts_with("8BPS"))
        Fail(PSD_ERR_SIGNATURE);
    r.skip(4);
    const std::uint16_t version = r.u16();
    if (version != 1)
        Fail(PSD_ERR_VERSION + version);
    r.skip(6);
    Header h;
    h.channels = r.u16();
    if (h.channels < 1 || h.channels > 56)
        Fail(PSD_ERR_CORRUPT);
    h.height = r.u32();
    h.width = r.u32();
    if (h.width == 0 || h.height == 0)
        Fail(PSD_ERR_CORRUPT);
    if (h.width > max_document_side || h.height > max_document_side ||
        std::uint64_t(h.width) * h.height > max_layer_pixels)
        Fail(PSD_ERR_TOO_LARGE);
    const std::uint16_t depth = r.u16();
    const std::uint16_t mode = r.u16();
    // The mode first: a bitmap file's depth of 1 says less than its mode.
    switch (mode) {
    case 1: h.format.mode = Format::Gray; break;
    case 3: h.format.mode = Format::Rgb; break;
    case 4: h.format.mode = Format::Cmyk; break;
    default: Fail(PSD_ERR_COLOR_MODE + mode);
    }
    if (depth != 8 && depth != 16)
        Fail(PSD_ERR_DEPTH + depth);
    h.format.sample_bytes = depth / 8;
    return h;
}

std::unique_ptr<Holder> Decode(Source& source, std::uint64_t max_pixels) {
    Cursor r(source, 0, source.size());
    std::vector<std::uint8_t> head;
    // The header alone decides whether the file is read further.
    Reader header_bytes = r.chunk(r.remaining() < header_size ? r.remaining() : header_size, head);
    const Header header = ReadHeader(header_bytes);
    const std::uint16_t channels = header.channels;
    const std::uint32_t height = header.height;
    const std::uint32_t width = header.width;
    const Format format = header.format;

    r.skip(r.u32());  // colour mode data
    r.skip(r.u32());  // image resources

    auto holder = std::make_unique<Holder>();
    std::vector<LayerInfo> layers;
    const std::uint32_t layer_and_mask_length = r.u32();
    Cursor lm = r.sub(layer_and_mask_length);
    if (layer_and_mask_length >= 4) {
        Cursor info = lm.sub(lm.u32());
        if (info.remaining() >= 2) {
            const std::int16_t signed_count = std::int16_t(info.u16());
            // A negative count only says the merged image's alpha is the first channel.
            const int count = signed_count < 0 ? -int(signed_count) : int(signed_count);
            // Each record takes at least 40 bytes: refuse counts the section cannot hold.
            if (std::size_t(count) > info.remaining() / 40)
                Fail(PSD_ERR_CORRUPT);
            layers.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                layers.push_back(ReadLayerRecord(info));
            holder->records.resize(layers.size());
            // The pixel blocks together stay under the cap; refused before any is made.
            std::uint64_t total_pixels = 0;
            for (const LayerInfo& layer : layers)
                if (HoldsPixels(layer, format))
                    total_pixels += std::uint64_t(std::int64_t(layer.right) - layer.left) *
                                    std::uint64_t(std::int64_t(layer.bottom) - layer.top);
            if (total_pixels > max_pixels)
                Fail(PSD_ERR_BUDGET);
            // Every channel is found and checked against its layer's size before any
            // layer's pixels are allocated.
            std::vector<LayerData> data;
            data.reserve(layers.size());
            for (const LayerInfo& layer : layers)
                data.push_back(LocateLayer(info, layer, format));
            Buffers buffers;
            for (std::size_t i = 0; i < layers.size(); ++i) {
                const LayerInfo& layer = layers[i];
                psd_layer_record& rec = holder->records[i];
                rec = psd_layer_record{};
                rec.type = layer.type;
                rec.top = layer.top;
                rec.left = layer.left;
                rec.bottom = layer.bottom;
                rec.right = layer.right;
                rec.blend_mode = layer.blend_mode;
                rec.opacity = layer.opacity;
                rec.visible = layer.visible ? 1 : 0;
                DecodeLayerPixels(layer, data[i], format, *holder, rec, buffers);
                std::unique_ptr<std::uint16_t[]> name(new std::uint16_t[layer.name.size() + 1]);
                for (std::size_t k = 0; k < layer.name.size(); ++k) {
                    // Stored big-endian whatever the machine's order.
                    const std::uint16_t u = layer.name[k];
                    std::uint8_t* o = reinterpret_cast<std::uint8_t*>(&name[k]);
                    o[0] = std::uint8_t(u >> 8);
                    o[1] = std::uint8_t(u);
                }
                name[layer.name.size()] = 0;
                rec.name_length = std::int32_t(layer.name.size());
                rec.name = name.get();
                holder->names.push_back(std::move(name));
            }
        }
    }

    CheckMergedImage(r, channels, width, height, format.sample_bytes);

    psd_document& doc = holder->document;
    doc.abi_version = PSD_ABI_VERSION;
    doc.layer_record_size = sizeof(psd_layer_record);
    doc.width = std::int32_t(width);
    doc.height = std::int32_t(height);
    doc.layer_count = std::int32_t(holder->records.size());
    doc.layers = holder->records.empty() ? nullptr : holder->records.data();
    doc.decoder_private = holder.get();
    return holder;
}

}  // namespace

std::int32_t DecodeDocument(const std::uint8_t* data, std::size_t size, psd_document** out,
                            std::uint64_t max_pixels) {
    if (out == nullptr)
        return PSD_ERR_ARGUMENT;
    *out = nullptr;
    if (data == nullptr && size != 0)
        return PSD_ERR_ARGUMENT;
    try {
        MemorySource source(data, size);
        std::unique_ptr<Holder> holder = Decode(source, max_pixels);
        *out = &holder.release()->document;
        return PSD_OK;
    } catch (const DecodeError& e) {
        return e.status;
    } catch (const std::bad_alloc&) {
        return PSD_ERR_MEMORY;
    } catch (...) {
        return PSD_ERR_INTERNAL;
    }
}

std::int32_t LoadDocumentFile(const char* path, psd_document** out, std::uint64_t max_pixels) {
    if (out == nullptr)
        return PSD_ERR_ARGUMENT;
    *out = nullptr;
    if (path == nullptr)
        return PSD_ERR_ARGUMENT;
    // Non-blocking, so a named pipe cannot hang the open; it is refused below.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return PSD_ERR_OPEN;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return PSD_ERR_READ;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Version 1 offsets are 32-bit: a larger file cannot be one.
    if (std::uint64_t(st.st_size) > 0xFFFFFFFFull)
        return PSD_ERR_TOO_LARGE;
    // Read section by section as the decoder walks the file: the header is checked before
    // anything else is read, and only one channel's stored bytes are held at a time.
    try {
        FileSource source(fd, std::uint64_t(st.st_size));
        std::unique_ptr<Holder> holder = Decode(source, max_pixels);
        *out = &holder.release()->document;
        return PSD_OK;
    } catch (const DecodeError& e) {
        return e.status;
    } catch (const std::bad_alloc&) {
        return PSD_ERR_MEMORY;
    } catch (...) {
        return PSD_ERR_INTERNAL;
    }
}

void SetPieceBytesForTesting(std::size_t bytes) { g_piece = bytes >= 2 ? bytes : default_piece; }

void FreeDocument(psd_document* document) {
    if (document == nullptr)
        return;
    delete static_cast<Holder*>(document->decoder_private);
}

}  // namespace psd
