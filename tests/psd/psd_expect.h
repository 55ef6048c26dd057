// Reads the .expect files that tests/data/psd/make_fixtures.sh writes from psd-tools'
// reading of each fixture: a "doc" line, then one "layer" line per layer with the name
// (big-endian UTF-16) and the pixels (RGBA bytes) as hex texts, "-" for none.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct PsdExpectedLayer {
    int index = 0;
    std::string kind;
    int left = 0, top = 0, right = 0, bottom = 0, opacity = 0, visible = 0;
    std::string blend, name, pixels;
};

struct PsdExpected {
    int width = 0, height = 0, count = 0;
    int depth = 8;  // 16: the layers' pixels are big-endian 16-bit RGBA values
    std::vector<PsdExpectedLayer> layers;
};

inline PsdExpected ReadPsdExpected(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    PsdExpected e;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "doc") {
            s >> e.width >> e.height >> e.count;
        } else if (word == "depth") {
            s >> e.depth;
        } else if (word == "layer") {
            PsdExpectedLayer l;
            s >> l.index >> l.kind >> l.left >> l.top >> l.right >> l.bottom >> l.opacity >> l.visible;
            // Blend keys may end in a space ("mul "): take the next four characters.
            s.get();
            char key[5] = {};
            s.read(key, 4);
            l.blend = key;
            s >> l.name >> l.pixels;
            EXPECT_FALSE(s.fail()) << line;
            e.layers.push_back(l);
        }
    }
    return e;
}

// The expected 8-bit RGBA bytes of a layer: 16-bit values rounded to the nearest 8-bit one.
inline std::string PsdExpected8BitHex(const PsdExpected& e, const std::string& pixels) {
    if (e.depth != 16 || pixels == "-")
        return pixels;
    std::string out;
    char buf[8];
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned v = unsigned(std::stoul(pixels.substr(i, 4), nullptr, 16));
        std::snprintf(buf, sizeof buf, "%02x", (v * 255 * 2 + 65535) / (2 * 65535));
        out += buf;
    }
    return out;
}

inline std::vector<std::uint8_t> PsdFromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    if (hex == "-")
        return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::u16string PsdNameFromHex(const std::string& hex) {
    const std::vector<std::uint8_t> b = PsdFromHex(hex);
    std::u16string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        out.push_back(char16_t((b[i] << 8) | b[i + 1]));
    return out;
}

// RGBA bytes as 0xAARRGGBB pixels.
inline std::vector<std::uint32_t> PsdPixelsFromHex(const std::string& hex) {
    const std::vector<std::uint8_t> b = PsdFromHex(hex);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 3 < b.size(); i += 4)
        out.push_back(std::uint32_t(b[i + 3]) << 24 | std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 |
                      b[i + 2]);
    return out;
}
