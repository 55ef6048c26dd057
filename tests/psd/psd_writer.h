// A small PSD writer for the tests: builds files the fixtures' writers cannot make (ZIP
// with prediction, grayscale with section dividers, damaged files) byte by byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace psdtest {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits big-endian: 0x1234 gives 0x12, 0x34. Higher bits of v are dropped.
inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
// The high half is written first, so 0x00010002 gives 00 01 00 02.
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
// One byte at a time: GCC 12 takes a range insert into an empty vector for an overflow.
inline void PutTag(Bytes& b, const char* tag) {
    // Exactly four characters are read, so every tag and blend key must be four long, including
    // the padded ones such as "mul ".
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(tag[i]));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Channel data with its compression field in front.
inline Bytes RawChannel(const Bytes& samples) {
    Bytes b;
    // Compression 0 means raw, and the samples follow unchanged.
    Put16(b, 0);
    Append(b, samples);
    return b;
}

// PackBits per row: runs of three or more equal bytes are repeated, the rest literal.
inline Bytes PackRow(const std::uint8_t* row, std::size_t width) {
    Bytes out;
    std::size_t i = 0;
    while (i < width) {
        std::size_t run = 1;
        // A run is capped at 128 because its header, 257 - run, must stay within 129 to 254. As a
        // signed byte that is -127 to -2, meaning 128 down to 3 copies.
        while (i + run < width && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            out.push_back(std::uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t lit = 0;
        // A literal stretch ends just before three equal bytes, so the next pass can store them as
        // a run. Pairs stay inside literals. For example, {1, 2, 5, 5, 5} gives {1, 1, 2, 254, 5}.
        while (i + lit < width && lit < 128) {
            if (i + lit + 2 < width && row[i + lit] == row[i + lit + 1] &&
                row[i + lit] == row[i + lit + 2])
                break;
            ++lit;
        }
        // The literal header is the count minus one, from 0 to 127.
        out.push_back(std::uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
    return out;
}

// Compression 1 is followed by a 16-bit byte count for every row, and then by all the rows' data.
// The counts must come first, so the packed rows are collected in a separate buffer. samples must
// hold width * height bytes.
inline Bytes RleChannel(const Bytes& samples, std::size_t width, std::size_t height) {
    Bytes b, rows;
    Put16(b, 1);
    for (std::size_t y = 0; y < height; ++y) {
        Bytes r = PackRow(samples.data() + y * width, width);
        Put16(b, std::uint32_t(r.size()));
        Append(rows, r);
    }
    Append(b, rows);
    return b;
}

inline Bytes Deflate(const Bytes& in) {
    // The output is sized to compressBound and then trimmed to the length compress2 reports. Level
    // 9 gives a zlib stream with its header and checksum. A failure throws.
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), uLong(in.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(n);
    return out;
}

inline Bytes ZipChannel(const Bytes& samples) {
    Bytes b;
    Put16(b, 2);
    Append(b, Deflate(samples));
    return b;
}

// Each row stores the difference to the byte on its left before deflating.
inline Bytes ZipPredictedChannel(const Bytes& samples, std::size_t width, std::size_t height) {
    // Each row's first byte is kept as is, and every other byte becomes its difference to the left
    // neighbour, modulo 256. For example, {10, 12, 11} becomes {10, 2, 255}. The method is written
    // as compression 3.
    Bytes delta(samples.size());
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            delta[i] = std::uint8_t(x == 0 ? samples[i] : samples[i] - samples[i - 1]);
        }
    Bytes b;
    Put16(b, 3);
    Append(b, Deflate(delta));
    return b;
}

// The same for 16-bit samples (big-endian pairs): the difference to the sample on the
// left, modulo 2^16.
inline Bytes ZipPredictedChannel16(const Bytes& samples, std::size_t width, std::size_t height) {
    Bytes delta(samples.size());
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = 2 * (y * width + x);
            // The subtraction wraps in unsigned arithmetic, and only the low 16 bits reach the two
            // bytes written. So 0x0001 after 0x0002 is stored as FF FF.
            unsigned v = (unsigned(samples[i]) << 8) | samples[i + 1];
            if (x > 0)
                v -= (unsigned(samples[i - 2]) << 8) | samples[i - 1];
            delta[i] = std::uint8_t(v >> 8);
            delta[i + 1] = std::uint8_t(v);
        }
    Bytes b;
    Put16(b, 3);
    Append(b, Deflate(delta));
    return b;
}

struct Block {
    std::string signature = "8BIM";
    std::string key;
    Bytes data;
};

// Writes a 32-bit count of UTF-16 units, which includes the terminator when one is asked for, and
// then each unit big-endian. For example, "ab" gives 00 00 00 03, 00 61, 00 62, 00 00.
inline Block UnicodeName(const std::u16string& name, bool terminator = true) {
    Block b{"8BIM", "luni", {}};
    Put32(b.data, std::uint32_t(name.size() + (terminator ? 1 : 0)));
    for (char16_t c : name)
        Put16(b.data, c);
    if (terminator)
        Put16(b.data, 0);
    return b;
}

inline Block SectionDivider(std::uint32_t kind) {
    Block b{"8BIM", "lsct", {}};
    Put32(b.data, kind);
    return b;
}

// Each channel pairs a channel id with its full stored bytes, compression field included. flags is
// written unchanged.
struct Layer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<std::pair<std::int16_t, Bytes>> channels;
    std::string blend = "norm";
    std::uint8_t opacity = 255;
    std::uint8_t flags = 0;
    std::string pascal_name;
    std::vector<Block> blocks;
};

struct Document {
    std::uint32_t width = 4, height = 3;
    std::uint16_t mode = 3;  // 3 RGB, 1 grayscale, 4 CMYK
    std::uint16_t channels = 3;
    std::uint16_t depth = 8;
    std::uint16_t version = 1;
    std::vector<Layer> layers;
    // When set, the layer count is written negated.
    bool negative_count = false;
};

inline Bytes LayerRecord(const Layer& l) {
    // The rectangle goes out in the order top, left, bottom, right, followed by each channel's id
    // and stored length. After the blend key come opacity, a zero byte, flags and a zero filler
    // byte.
    Bytes b;
    Put32(b, std::uint32_t(l.top));
    Put32(b, std::uint32_t(l.left));
    Put32(b, std::uint32_t(l.bottom));
    Put32(b, std::uint32_t(l.right));
    Put16(b, std::uint32_t(l.channels.size()));
    for (const auto& c : l.channels) {
        Put16(b, std::uint16_t(c.first));
        Put32(b, std::uint32_t(c.second.size()));
    }
    PutTag(b, "8BIM");
    PutTag(b, l.blend.c_str());
    b.push_back(l.opacity);
    b.push_back(0);
    b.push_back(l.flags);
    b.push_back(0);
    Bytes extra;
    Put32(extra, 0);  // no layer mask
    Put32(extra, 0);  // no blending ranges
    extra.push_back(std::uint8_t(l.pascal_name.size()));
    extra.insert(extra.end(), l.pascal_name.begin(), l.pascal_name.end());
    // The two zero lengths take 8 bytes, so this padding makes the name's length byte plus its
    // text a multiple of 4. An empty name gets three zero bytes. The length byte keeps only the
    // low 8 bits of the size.
    while (extra.size() % 4 != 0)
        extra.push_back(0);
    for (const Block& k : l.blocks) {
        PutTag(extra, k.signature.c_str());
        PutTag(extra, k.key.c_str());
        Bytes data = k.data;
        // Block data is padded to an even length, and the stored length counts the pad.
        if (data.size() % 2)
            data.push_back(0);
        Put32(extra, std::uint32_t(data.size()));
        Append(extra, data);
    }
    Put32(b, std::uint32_t(extra.size()));
    Append(b, extra);
    return b;
}

inline Bytes Build(const Document& d) {
    Bytes b;
    PutTag(b, "8BPS");
    Put16(b, d.version);
    b.insert(b.end(), 6, 0);
    Put16(b, d.channels);
    // Height is written before width, as the header requires.
    Put32(b, d.height);
    Put32(b, d.width);
    Put16(b, d.depth);
    Put16(b, d.mode);
    Put32(b, 0);  // colour mode data
    Put32(b, 0);  // image resources
    Bytes info;
    const int count = int(d.layers.size());
    // The count is 16 bits wide, so two layers written negated become 0xFFFE.
    Put16(info, std::uint16_t(d.negative_count ? -count : count));
    for (const Layer& l : d.layers)
        Append(info, LayerRecord(l));
    // All the records come first, and then every channel's data in the same layer and channel
    // order, matching the lengths listed in the records.
    for (const Layer& l : d.layers)
        for (const auto& c : l.channels)
            Append(info, c.second);
    // The layer info is padded to an even length before its length is written.
    if (info.size() % 2)
        info.push_back(0);
    Bytes lm;
    Put32(lm, std::uint32_t(info.size()));
    Append(lm, info);
    Put32(lm, 0);  // global layer mask
    Put32(b, std::uint32_t(lm.size()));
    Append(b, lm);
    // Merged image: raw, all zero.
    Put16(b, 0);
    // The merged image takes width * height * channels bytes, doubled for 16-bit samples. The
    // default document needs 4 * 3 * 3 = 36.
    b.insert(b.end(), std::size_t(d.width) * d.height * d.channels * (d.depth == 16 ? 2 : 1), 0);
    return b;
}

}  // namespace psdtest
