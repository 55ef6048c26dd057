// Writes the 16-bit fixtures w16_rgb.psd and w16_gray.psd with the tests' own PSD writer
// (none of the other fixture writers makes well-formed 16-bit layered files).
// Built and run by make_fixtures.sh: gen16 OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "psd_writer.h"

using namespace psdtest;

namespace {

// A linear congruential step; the low eight bits are dropped because in a power-of-two modulus the
// lowest bits repeat with short periods.
std::uint32_t state = 12345;
std::uint16_t Next() {
    state = state * 1103515245u + 12345u;
    return std::uint16_t(state >> 8);
}

// Big-endian 16-bit samples: random, with a few values where rounding to 8 bits is close.
Bytes Samples16(std::size_t n) {
    static const std::uint16_t edges[] = {0, 65535, 128, 127, 32767, 32768, 257, 0x80FF};
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) {
        // Among the first eight samples a coin flip chooses the edge value or a random one; the &&
        // skips the coin draw past them, so each sample consumes one or two draws.
        const std::uint16_t v = i < std::size(edges) && (Next() & 1) ? edges[i] : Next();
        Put16(b, v);
    }
    return b;
}

// Makes channel -1, the PSD transparency channel, then colour channels 0..colours-1. comp picks
// raw, RLE, zip, or zip with prediction for any other value.
Layer MakeLayer(int left, int top, int w, int h, int colours, int comp, const std::u16string& name) {
    Layer l;
    l.left = left;
    l.top = top;
    l.right = left + w;
    l.bottom = top + h;
    // The Pascal name is a fixed placeholder; the Unicode name block carries the real name.
    l.pascal_name = "x";
    l.blocks.push_back(UnicodeName(name));
    for (int c = -1; c < colours; ++c) {
        const Bytes s = Samples16(std::size_t(w) * h);
        Bytes ch;
        switch (comp) {
        case 0: ch = RawChannel(s); break;
        // RLE rows are w*2 bytes because each 16-bit sample takes two bytes.
        case 1: ch = RleChannel(s, std::size_t(w) * 2, std::size_t(h)); break;
        case 2: ch = ZipChannel(s); break;
        default: ch = ZipPredictedChannel16(s, std::size_t(w), std::size_t(h)); break;
        }
        l.channels.push_back({std::int16_t(c), ch});
    }
    return l;
}

// Fails on open, on a short write or on close; fclose runs even after a short write.
bool Write(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exit 2 on wrong usage, 1 on a write failure, 0 otherwise. The grey file is written only if the
// RGB file succeeded.
int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string out = argv[1];
    Document rgb;
    rgb.width = 6;
    rgb.height = 5;
    rgb.depth = 16;
    rgb.layers.push_back(MakeLayer(0, 0, 6, 5, 3, 1, u"sixteen rle"));
    rgb.layers.push_back(MakeLayer(2, 1, 3, 2, 3, 3, u"zip predicted"));
    // Starts at x -1 and ends at row 6, past the 6×5 canvas, so this layer is clipped.
    rgb.layers.push_back(MakeLayer(-1, 3, 4, 3, 3, 0, u"raw"));
    Document gray;
    gray.width = 5;
    gray.height = 3;
    gray.depth = 16;
    // Mode 1 with one channel gives a greyscale document.
    gray.mode = 1;
    gray.channels = 1;
    gray.layers.push_back(MakeLayer(1, 0, 3, 3, 1, 2, u"gray zip"));
    gray.layers.push_back(MakeLayer(0, 1, 5, 2, 1, 3, u"gray predicted"));
    return Write(out + "/w16_rgb.psd", Build(rgb)) && Write(out + "/w16_gray.psd", Build(gray)) ? 0 : 1;
}
