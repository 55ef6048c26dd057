// The decoder on files built here: every compression, both colour modes, names, layer
// kinds, and damaged or hostile files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "psd/psd_decoder.h"
#include "psd_writer.h"

using namespace psdtest;

namespace {

// Frees documents through psd::FreeDocument, so a document held by DocPtr is released even when an
// ASSERT ends a test early.
struct DocDeleter {
    void operator()(psd_document* d) const { psd::FreeDocument(d); }
};
using DocPtr = std::unique_ptr<psd_document, DocDeleter>;

struct Decoded {
    std::int32_t status = -1;
    DocPtr doc;
};

// Runs DecodeDocument on the bytes in memory and hands any document it makes to a DocPtr, so every
// caller gets the status and ownership together.
Decoded DecodeBytes(const Bytes& b) {
    Decoded r;
    psd_document* d = nullptr;
    r.status = psd::DecodeDocument(b.data(), b.size(), &d);
    r.doc.reset(d);
    // Since d starts null, this catches a decoder that sets the document and then reports failure.
    if (r.status != PSD_OK) {
        EXPECT_EQ(d, nullptr);
    }
    return r;
}

// Channels are decoded in pieces of this many bytes while it lives (0: the default).
class Pieces {
public:
    // The destructor sets the size back to 0, so later tests decode with the default size even
    // when an assertion leaves a loop early.
    explicit Pieces(std::size_t bytes) { psd::SetPieceBytesForTesting(bytes); }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
    ~Pieces() { psd::SetPieceBytesForTesting(0); }
};

// A fixed seed makes every run give the same bytes. With runs set, a byte copies the one before it
// whenever gen() % 3 is not 0, about two times in three, so PackBits has repeats to find.
Bytes Samples(std::size_t n, std::uint32_t seed, bool runs) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = (runs && i > 0 && gen() % 3 != 0) ? b[i - 1] : std::uint8_t(gen());
    return b;
}

// Each unit is read as its two bytes in memory order, the first as the high half, so the
// comparison with Hex16 checks the bytes the decoder stored.
std::string NameOf(const psd_layer_record& r) {
    std::string out;
    for (std::int32_t i = 0; i < r.name_length; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(r.name + i);
        const unsigned u = (unsigned(p[0]) << 8) | p[1];
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", u);
        out += buf;
    }
    return out;
}

// Four lowercase hex digits per unit: u"L0" gives "004c0030".
std::string Hex16(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x", unsigned(c));
        out += buf;
    }
    return out;
}

enum class Comp { Raw, Rle, Zip, ZipPredicted };

// Only RLE and predicted ZIP use w and h, since they work a row at a time; raw and plain ZIP take
// the samples as one block.
Bytes Encode(Comp c, const Bytes& s, std::size_t w, std::size_t h) {
    switch (c) {
    case Comp::Raw: return RawChannel(s);
    case Comp::Rle: return RleChannel(s, w, h);
    case Comp::Zip: return ZipChannel(s);
    case Comp::ZipPredicted: return ZipPredictedChannel(s, w, h);
    }
    return {};
}

// A pixel layer of the given size and place; channel samples kept for the model.
struct Planned {
    Layer layer;
    Bytes r, g, b, a;  // g and b unused in grayscale
};

// The edges come from the place and the size: left -3 and w 7 give right 4. Seeds seed through
// seed + 3 give each channel its own samples.
Planned PixelLayer(Comp comp, bool gray, bool alpha, std::int32_t left, std::int32_t top,
                   std::size_t w, std::size_t h, std::uint32_t seed) {
    Planned p;
    p.layer.left = left;
    p.layer.top = top;
    p.layer.right = left + std::int32_t(w);
    p.layer.bottom = top + std::int32_t(h);
    // Runs are made only for RLE, so its data has repeats to compress.
    const bool runs = comp == Comp::Rle;
    p.r = Samples(w * h, seed, runs);
    p.g = Samples(w * h, seed + 1, runs);
    p.b = Samples(w * h, seed + 2, runs);
    p.a = Samples(w * h, seed + 3, runs);
    // Transparency first and colours out of order, as writers are free to store them.
    if (alpha)
        p.layer.channels.push_back({-1, Encode(comp, p.a, w, h)});
    if (gray) {
        p.layer.channels.push_back({0, Encode(comp, p.r, w, h)});
    } else {
        p.layer.channels.push_back({2, Encode(comp, p.b, w, h)});
        p.layer.channels.push_back({0, Encode(comp, p.r, w, h)});
        p.layer.channels.push_back({1, Encode(comp, p.g, w, h)});
    }
    return p;
}

// Packs alpha, red, green and blue from the high byte down. Grayscale copies its one channel into
// all three colours, and without transparency alpha is 255, so r 1, g 2, b 3 with no alpha give
// 0xFF010203.
std::uint32_t Expected(const Planned& p, std::size_t i, bool gray, bool alpha) {
    const std::uint32_t r = p.r[i];
    const std::uint32_t g = gray ? p.r[i] : p.g[i];
    const std::uint32_t b = gray ? p.r[i] : p.b[i];
    const std::uint32_t a = alpha ? p.a[i] : 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Mode 1 is grayscale with one channel and mode 3 is RGB with three, on a canvas of 5 by 3 unless
// told otherwise.
Document Doc(bool gray, std::uint32_t w = 5, std::uint32_t h = 3) {
    Document d;
    d.width = w;
    d.height = h;
    d.mode = gray ? 1 : 3;
    d.channels = gray ? 1 : 3;
    return d;
}

// A 2 by 2 raw RGB layer with transparency and a fixed seed, for tests that need a valid pixel
// layer and nothing more.
Layer Simple(std::int32_t left = 0, std::int32_t top = 0, std::size_t w = 2, std::size_t h = 2) {
    return PixelLayer(Comp::Raw, false, true, left, top, w, h, 99).layer;
}

TEST(PsdDecoder, EveryCompressionModeAndSizeDecodesToTheModel) {
    const Comp comps[] = {Comp::Raw, Comp::Rle, Comp::Zip, Comp::ZipPredicted};
    struct Size {
        std::size_t w, h;
    };
    // Rows of 130 and 300 samples are longer than 128, the most one PackBits packet holds, so a
    // row takes several packets.
    const Size sizes[] = {{1, 1}, {3, 2}, {7, 5}, {130, 2}, {1, 9}, {300, 1}};
    // The seed moves on by 7 for each case and a layer uses seed through seed + 3, so no two cases
    // share samples.
    std::uint32_t seed = 1;
    for (Comp comp : comps)
        for (bool gray : {false, true})
            for (bool alpha : {true, false})
                for (const Size& s : sizes) {
                    SCOPED_TRACE(testing::Message() << "comp " << int(comp) << " gray " << gray
                                                    << " alpha " << alpha << " " << s.w << "x"
                                                    << s.h);
                    // The layer starts at x = -3 on a 7 by 5 canvas and can be far wider than it;
                    // the record must keep the layer's own edges, not clip them to the canvas.
                    Document d = Doc(gray, 7, 5);
                    Planned p = PixelLayer(comp, gray, alpha, -3, 2, s.w, s.h, seed += 7);
                    d.layers.push_back(p.layer);
                    Decoded r = DecodeBytes(Build(d));
                    ASSERT_EQ(r.status, PSD_OK);
                    ASSERT_EQ(r.doc->layer_count, 1);
                    const psd_layer_record& rec = r.doc->layers[0];
                    EXPECT_EQ(rec.type, PSD_LAYER_PIXEL);
                    EXPECT_EQ(rec.left, -3);
                    EXPECT_EQ(rec.top, 2);
                    EXPECT_EQ(rec.right, -3 + int(s.w));
                    EXPECT_EQ(rec.bottom, 2 + int(s.h));
                    ASSERT_EQ(rec.width, int(s.w));
                    ASSERT_EQ(rec.height, int(s.h));
                    ASSERT_NE(rec.pixels, nullptr);
                    // ASSERT stops at the first wrong pixel, so one broken case does not print
                    // thousands of lines.
                    for (std::size_t i = 0; i < s.w * s.h; ++i)
                        ASSERT_EQ(rec.pixels[i], Expected(p, i, gray, alpha)) << "pixel " << i;
                }
}

// Channels whose stored bytes run past a megabyte are read from the file in several
// pieces; every compression must come out whole across the seams.
TEST(PsdDecoder, ChannelsStoredInSeveralPiecesDecodeFromAFile) {
    // 1030 by 1024 grayscale samples are 1054720 bytes, just over the 1048576 of a megabyte.
    const std::size_t w = 1030, h = 1024;
    char tmpl[] = "/tmp/quill-psd-pieces-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/large.psd";
    for (Comp comp : {Comp::Raw, Comp::Rle, Comp::Zip, Comp::ZipPredicted}) {
        SCOPED_TRACE(testing::Message() << "comp " << int(comp));
        // Grayscale noise: no compression makes it smaller than the piece.
        Planned p;
        p.layer.right = std::int32_t(w);
        p.layer.bottom = std::int32_t(h);
        p.r = Samples(w * h, 11, false);
        p.layer.channels.push_back({0, Encode(comp, p.r, w, h)});
        // This checks the premise: the stored channel must be larger than one piece, or the seams
        // would not be crossed.
        ASSERT_GT(p.layer.channels.back().second.size(), std::size_t(1) << 20);
        // The canvas is only 8 by 8, so all the size is in the layer.
        Document d = Doc(true, 8, 8);
        d.layers.push_back(p.layer);
        const Bytes file = Build(d);
        // The file is written to disk because LoadDocumentFile reads from a path, and that read is
        // the one done in pieces.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
        std::fclose(f);
        psd_document* raw = nullptr;
        ASSERT_EQ(psd::LoadDocumentFile(path.c_str(), &raw), PSD_OK);
        DocPtr doc(raw);
        const psd_layer_record& rec = doc->layers[0];
        ASSERT_EQ(std::size_t(rec.width) * std::size_t(rec.height), w * h);
        std::size_t wrong = 0;
        // Wrong pixels are counted rather than asserted one by one, so a broken seam gives one
        // failure line instead of a million.
        for (std::size_t i = 0; i < w * h; ++i)
            wrong += rec.pixels[i] != Expected(p, i, true, false);
        EXPECT_EQ(wrong, 0u);
    }
    std::remove(path.c_str());
    ::rmdir(tmpl);
}

// Grayscale, RGB and CMYK at 8 and 16 bits: 16-bit samples round to the nearest 8-bit
// value, and CMYK (stored inverted, 255 = no ink) gives red = round(C * K / 255) from the
// stored values, green and blue likewise from M and Y.
void CheckEveryModeAndDepth() {
    struct Mode {
        const char* name;
        std::uint16_t mode;
        int colours;
    };
    // colours is the channel count of the mode; for CMYK the fourth, slot 3, is K.
    const Mode modes[] = {{"gray", 1, 1}, {"RGB", 3, 3}, {"CMYK", 4, 4}};
    const Comp comps[] = {Comp::Raw, Comp::Rle, Comp::Zip, Comp::ZipPredicted};
    struct Size {
        std::size_t w, h;
    };
    const Size sizes[] = {{1, 1}, {3, 2}, {70, 2}};
    std::uint32_t seed = 500;
    for (const Mode& m : modes)
        for (int depth : {8, 16})
            for (Comp comp : comps)
                for (bool alpha : {true, false})
                    for (const Size& s : sizes) {
                        SCOPED_TRACE(testing::Message() << m.name << " " << depth << " bits, comp "
                                                        << int(comp) << " alpha " << alpha << " "
                                                        << s.w << "x" << s.h);
                        const std::size_t n = s.w * s.h;
                        // Bytes per sample: 1 at 8 bits, 2 at 16.
                        const std::size_t bps = std::size_t(depth / 8);
                        // Values 0 to 255 or 0 to 65535 per channel; slot 4 is alpha.
                        std::vector<std::vector<std::uint32_t>> values(5);
                        Layer layer;
                        layer.left = 1;
                        layer.top = -1;
                        layer.right = 1 + int(s.w);
                        layer.bottom = -1 + int(s.h);
                        for (int c = 0; c < 5; ++c) {
                            // Only the mode's colour slots are filled, plus slot 4 when the layer
                            // has transparency.
                            if (c >= m.colours && c != 4)
                                continue;
                            if (c == 4 && !alpha)
                                continue;
                            // At 16 bits each sample is two generated bytes, high first, as the
                            // next lines read them back.
                            const Bytes bytes = Samples(n * bps, seed += 3, comp == Comp::Rle);
                            for (std::size_t i = 0; i < n; ++i)
                                values[c].push_back(bps == 1 ? bytes[i]
                                                             : (unsigned(bytes[2 * i]) << 8) | bytes[2 * i + 1]);
                            Bytes channel;
                            // Prediction at 16 bits works on whole samples, so it has its own
                            // encoder; the other kinds get a row of s.w * bps bytes.
                            if (comp == Comp::ZipPredicted && bps == 2)
                                channel = ZipPredictedChannel16(bytes, s.w, s.h);
                            else
                                channel = Encode(comp, bytes, s.w * bps, s.h);
                            // Alpha last here, colours in reverse: any order is allowed.
                            layer.channels.insert(layer.channels.begin(),
                                                  std::make_pair(std::int16_t(c == 4 ? -1 : c), channel));
                        }
                        Document d;
                        // A 6 by 4 canvas, with the layer starting at (1, -1) so part of it lies
                        // outside.
                        d.width = 6;
                        d.height = 4;
                        d.mode = m.mode;
                        d.channels = std::uint16_t(m.colours);
                        d.depth = std::uint16_t(depth);
                        d.layers.push_back(layer);
                        Decoded r = DecodeBytes(Build(d));
                        ASSERT_EQ(r.status, PSD_OK);
                        const psd_layer_record& rec = r.doc->layers[0];
                        ASSERT_EQ(rec.width, int(s.w));
                        ASSERT_EQ(rec.height, int(s.h));
                        auto eight = [&](int c, std::size_t i) -> std::uint32_t {
                            const std::uint32_t v = values[c][i];
                            // (v * 510 + 65535) / 131070 rounds v * 255 / 65535 to the nearest
                            // value: 32768 gives 128, from 127.5, and 65535 gives 255.
                            return depth == 8 ? v : (v * 255 * 2 + 65535) / (2 * 65535);
                        };
                        for (std::size_t i = 0; i < n; ++i) {
                            std::uint32_t rgb[3];
                            for (int k = 0; k < 3; ++k) {
                                if (m.colours == 1)
                                    rgb[k] = eight(0, i);
                                else if (m.colours == 3)
                                    rgb[k] = eight(k, i);
                                else
                                    rgb[k] = (2 * eight(k, i) * eight(3, i) + 255) / 510;
                            }
                            // Transparency goes through the same 16-to-8 rounding as the colours.
                            const std::uint32_t a = alpha ? eight(4, i) : 255;
                            ASSERT_EQ(rec.pixels[i], (a << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2])
                                << "pixel " << i;
                        }
                    }
}

// Run at the default piece size.
TEST(PsdDecoder, EveryModeAndDepthDecodesToTheModel) { CheckEveryModeAndDepth(); }

// A channel is decoded a piece at a time into the layer's pixels: with pieces of one
// 16-bit sample, of a few samples and of a few rows, the seams fall inside rows, inside
// PackBits runs and inside the stored bytes, and every pixel still comes out as the model
// says.
TEST(PsdDecoder, PiecesSplittingRowsAndRunsDecodeToTheModel) {
    // Each size has its own Pieces scope, which sets the default back before the next size and
    // after the last.
    for (std::size_t bytes : {2, 6, 64}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << bytes << " bytes");
        Pieces pieces(bytes);
        CheckEveryModeAndDepth();
    }
}

// A newer writer's key does not make the file unreadable; the layer is read as it is.
TEST(PsdDecoder, UnknownBlendKeyIsReadAsUnknown) {
    Document d = Doc(false);
    Layer l = Simple();
    l.blend = "zzzz";
    d.layers.push_back(l);
    // The layer after the unknown key must still decode with a normal blend, which shows reading
    // stays in step past it.
    d.layers.push_back(Simple(1, 1));
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    ASSERT_EQ(r.doc->layer_count, 2);
    EXPECT_EQ(r.doc->layers[0].blend_mode, PSD_BLEND_UNKNOWN);
    EXPECT_EQ(r.doc->layers[0].width, 2);
    EXPECT_EQ(r.doc->layers[1].blend_mode, PSD_BLEND_NORMAL);
}

TEST(PsdDecoder, DocumentFieldsAndLayerOrder) {
    Document d = Doc(false, 101, 3);
    d.negative_count = true;  // only says the merged image has transparency
    for (int i = 0; i < 3; ++i) {
        Layer l = Simple(i, 0, 1, 1);
        l.opacity = std::uint8_t(10 * i);
        // Layer 2 sets two other flag bits and must stay visible, so visibility is tied to bit
        // 0x02 alone.
        l.flags = i == 1 ? 0x02 : (i == 2 ? 0x08 | 0x01 : 0);
        l.pascal_name = "L" + std::to_string(i);
        d.layers.push_back(l);
    }
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    EXPECT_EQ(r.doc->abi_version, PSD_ABI_VERSION);
    // The size the document reports for a record must match this build's struct.
    EXPECT_EQ(r.doc->layer_record_size, sizeof(psd_layer_record));
    EXPECT_EQ(r.doc->width, 101);
    EXPECT_EQ(r.doc->height, 3);
    // A built file gives an empty document name.
    EXPECT_EQ(r.doc->name[0], '\0');
    ASSERT_EQ(r.doc->layer_count, 3);
    for (int i = 0; i < 3; ++i) {
        const psd_layer_record& rec = r.doc->layers[i];
        EXPECT_EQ(rec.left, i);
        EXPECT_EQ(rec.opacity, 10 * i);
        EXPECT_EQ(rec.visible != 0, i != 1) << i;  // only bit 1 hides a layer
        // The Pascal name "L0" must come back as two UTF-16 units.
        EXPECT_EQ(NameOf(rec), Hex16(u"L" + std::u16string(1, char16_t('0' + i))));
    }
}

TEST(PsdDecoder, DocumentWithoutLayers) {
    Decoded r = DecodeBytes(Build(Doc(false)));
    ASSERT_EQ(r.status, PSD_OK);
    EXPECT_EQ(r.doc->layer_count, 0);
    // With no layers the array is null, not an empty allocation.
    EXPECT_EQ(r.doc->layers, nullptr);
}

// Zero-sized layers, whether their channels hold no samples or no bytes at all, give no pixels but
// stay pixel layers; the third layer shows reading goes on correctly after them.
TEST(PsdDecoder, EmptyLayerHasNoPixelBlock) {
    Document d = Doc(false);
    Layer empty;
    empty.left = empty.right = 3;
    empty.top = empty.bottom = 1;
    for (std::int16_t id : {-1, 0, 1, 2})
        empty.channels.push_back({id, RawChannel({})});
    Layer no_data;  // some writers store no bytes at all for empty channels
    for (std::int16_t id : {-1, 0, 1, 2})
        no_data.channels.push_back({id, {}});
    d.layers = {empty, no_data, Simple()};
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    ASSERT_EQ(r.doc->layer_count, 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.doc->layers[i].width, 0);
        EXPECT_EQ(r.doc->layers[i].height, 0);
        EXPECT_EQ(r.doc->layers[i].pixels, nullptr);
        EXPECT_EQ(r.doc->layers[i].type, PSD_LAYER_PIXEL);
    }
    // An empty layer keeps its place, not just a zero size.
    EXPECT_EQ(r.doc->layers[0].left, 3);
    EXPECT_NE(r.doc->layers[2].pixels, nullptr);
}

// Channel id 3, which an RGB layer does not use, and id -2 are read past; the pixels must match
// the model as if those channels were absent.
TEST(PsdDecoder, ExtraChannelsAreSkipped) {
    Document d = Doc(false);
    Planned p = PixelLayer(Comp::Rle, false, true, 0, 0, 3, 2, 5);
    // It is inserted right after transparency, among the colours, so skipping it must also keep
    // the channels after it in step.
    p.layer.channels.insert(p.layer.channels.begin() + 1, {3, RawChannel(Bytes(6, 9))});
    p.layer.channels.push_back({-2, RawChannel(Bytes(6, 7))});
    d.channels = 4;
    d.layers.push_back(p.layer);
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r.doc->layers[0].pixels[i], Expected(p, i, false, true));
}

TEST(PsdDecoder, NamesPreferUnicodeAndFallBackToPascal) {
    struct Case {
        const char* what;
        std::string pascal;
        std::vector<Block> blocks;
        std::u16string expected;
    };
    const std::u16string smile = u"a\U0001F600";
    // A Unicode block wins even when its name is empty. Without one, the Pascal bytes are read as
    // UTF-8 when valid and otherwise byte by byte as Latin-1, and an overlong UTF-8 form counts as
    // invalid.
    const Case cases[] = {
        {"unicode wins", "ascii", {UnicodeName(u"日本語")}, u"日本語"},
        {"unicode without terminator", "x", {UnicodeName(u"ok", false)}, u"ok"},
        {"surrogate pair kept", "", {UnicodeName(smile)}, smile},
        {"empty unicode name", "pascal", {UnicodeName(u"")}, u""},
        {"pascal UTF-8", "\xC3\x9C" "ber", {}, u"\u00DCber"},
        {"pascal Latin-1", "caf\xE9", {}, u"caf\u00E9"},
        {"pascal overlong UTF-8 is Latin-1", "\xC0\xAF", {}, u"\u00C0\u00AF"},
        {"no name", "", {}, u""},
        {"pascal of 255 bytes", std::string(255, 'n'), {}, std::u16string(255, u'n')},
        {"other blocks before the name", "p",
         {Block{"8BIM", "lyid", {0, 0, 0, 5}}, Block{"8B64", "xxxx", {1, 2, 3}},
          UnicodeName(u"late")},
         u"late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document d = Doc(false);
        Layer l = Simple();
        l.pascal_name = c.pascal;
        l.blocks = c.blocks;
        d.layers.push_back(l);
        Decoded r = DecodeBytes(Build(d));
        ASSERT_EQ(r.status, PSD_OK);
        const psd_layer_record& rec = r.doc->layers[0];
        EXPECT_EQ(NameOf(rec), Hex16(c.expected));
        ASSERT_NE(rec.name, nullptr);
        // One unit past name_length must hold the terminating zero.
        EXPECT_EQ(rec.name[rec.name_length], 0);  // terminated
    }
}

TEST(PsdDecoder, LayerKinds) {
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        std::int32_t type;
    };
    // Divider kinds 1 and 2 give a folder, 3 a group end and 0 a plain pixel layer; the lsdk key
    // is read like a divider, and the levl, SoCo and hue2 blocks mark adjustments.
    const Case cases[] = {
        {"plain", {}, PSD_LAYER_PIXEL},
        {"divider kind 0", {SectionDivider(0)}, PSD_LAYER_PIXEL},
        {"open folder", {SectionDivider(1)}, PSD_LAYER_FOLDER},
        {"closed folder", {SectionDivider(2)}, PSD_LAYER_FOLDER},
        {"group end", {SectionDivider(3)}, PSD_LAYER_FOLDER_END},
        {"nested divider key", {Block{"8BIM", "lsdk", {0, 0, 0, 2}}}, PSD_LAYER_FOLDER},
        {"levels", {Block{"8BIM", "levl", {0, 2}}}, PSD_LAYER_ADJUSTMENT},
        {"solid fill", {Block{"8BIM", "SoCo", {0, 0, 0, 16}}}, PSD_LAYER_ADJUSTMENT},
        {"hue", {Block{"8BIM", "hue2", {0, 2}}}, PSD_LAYER_ADJUSTMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document d = Doc(false);
        Layer l;  // groups and adjustments carry empty bounds and empty channels
        for (std::int16_t id : {-1, 0, 1, 2})
            l.channels.push_back({id, RawChannel({})});
        l.blocks = c.blocks;
        // Folders get the "pass" blend and every other kind "norm".
        l.blend = c.type == PSD_LAYER_FOLDER ? "pass" : "norm";
        // A plain layer comes first, so the kind under test is read as the second record.
        d.layers = {Simple(), l};
        Decoded r = DecodeBytes(Build(d));
        ASSERT_EQ(r.status, PSD_OK);
        EXPECT_EQ(r.doc->layers[0].type, PSD_LAYER_PIXEL);
        EXPECT_EQ(r.doc->layers[1].type, c.type);
    }
    // An adjustment layer whose only channel is its mask keeps no pixels.
    Document d = Doc(false);
    Layer adj = Simple(0, 0, 2, 2);
    // Only channel -2 is left, the mask, so there is no colour to build pixels from.
    adj.channels = {{-2, RawChannel(Bytes(4, 1))}};
    adj.blocks = {Block{"8BIM", "curv", {0, 1}}};
    d.layers = {adj};
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    EXPECT_EQ(r.doc->layers[0].type, PSD_LAYER_ADJUSTMENT);
    EXPECT_EQ(r.doc->layers[0].pixels, nullptr);
}

// Each key's expected number is its place in the table, and the layers are added in table order,
// so layers[i] checks keys[i]. Keys with a trailing space are still four bytes.
TEST(PsdDecoder, BlendKeysMapToModeNumbers) {
    const std::pair<const char*, std::int32_t> keys[] = {
        {"norm", 0},  {"diss", 1},  {"dark", 2},  {"mul ", 3},  {"idiv", 4},  {"lbrn", 5},
        {"lite", 6},  {"scrn", 7},  {"div ", 8},  {"lddg", 9},  {"over", 10}, {"sLit", 11},
        {"hLit", 12}, {"vLit", 13}, {"lLit", 14}, {"pLit", 15}, {"hMix", 16}, {"diff", 17},
        {"smud", 18}, {"hue ", 19}, {"sat ", 20}, {"colr", 21}, {"lum ", 22}, {"pass", 23},
        {"dkCl", 24}, {"lgCl", 25}, {"fsub", 26}, {"fdiv", 27},
    };
    Document d = Doc(false);
    for (const auto& k : keys) {
        Layer l = Simple();
        l.blend = k.first;
        d.layers.push_back(l);
    }
    Decoded r = DecodeBytes(Build(d));
    ASSERT_EQ(r.status, PSD_OK);
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(r.doc->layers[i].blend_mode, keys[i].second) << keys[i].first;
}

// Offsets in a file built by Build: header 26, two empty sections of 4 each, then the
// layer and mask length, the layer info length and the layer count.
constexpr std::size_t count_offset = 42;
// The layer count takes two bytes, so the first record starts at 42 + 2.
constexpr std::size_t first_record = 44;

// Writes v high byte first over four existing bytes: 30001, which is 0x7531, becomes 00 00 75 31.
void Patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}

// Marks cases whose status depends on what gets misread; they need only fail.
constexpr std::int32_t any_failure = -1;

TEST(PsdDecoder, RefusesDamagedAndHostileFiles) {
    struct Case {
        const char* what;
        Bytes file;
        std::int32_t status;
    };
    std::vector<Case> cases;
    // A file holding the one given layer, on a default RGB document unless another is passed.
    auto with_layer = [](Layer l, Document d = Doc(false)) {
        d.layers.push_back(std::move(l));
        return Build(d);
    };
    // Changes a default RGB document before building it, for faults in the header.
    auto header_case = [&](const char* what, auto change, std::int32_t status) {
        Document d = Doc(false);
        change(d);
        cases.push_back({what, Build(d), status});
    };
    // The status adds the rejected value to the error code, so version 2 gives PSD_ERR_VERSION +
    // 2.
    header_case("version 2", [](Document& d) { d.version = 2; }, PSD_ERR_VERSION + 2);
    header_case("32 bits", [](Document& d) { d.depth = 32; }, PSD_ERR_DEPTH + 32);
    header_case("1 bit gray", [](Document& d) { d.depth = 1; d.mode = 1; d.channels = 1; },
                PSD_ERR_DEPTH + 1);
    header_case("bitmap", [](Document& d) { d.depth = 1; d.mode = 0; d.channels = 1; },
                PSD_ERR_COLOR_MODE + 0);
    header_case("indexed", [](Document& d) { d.mode = 2; d.channels = 1; }, PSD_ERR_COLOR_MODE + 2);
    header_case("multichannel", [](Document& d) { d.mode = 7; }, PSD_ERR_COLOR_MODE + 7);
    header_case("Lab", [](Document& d) { d.mode = 9; }, PSD_ERR_COLOR_MODE + 9);
    header_case("zero width", [](Document& d) { d.width = 0; }, PSD_ERR_CORRUPT);
    header_case("no channels", [](Document& d) { d.channels = 0; }, PSD_ERR_CORRUPT);
    // 57 channels are refused as corrupt, just like none.
    header_case("57 channels", [](Document& d) { d.channels = 57; }, PSD_ERR_CORRUPT);
    {
        Bytes b = Build(Doc(false));
        // Only the first byte of the signature is changed.
        b[0] = 'X';
        cases.push_back({"signature", b, PSD_ERR_SIGNATURE});
        // An empty file has no signature to read and gets the same status.
        cases.push_back({"empty file", Bytes{}, PSD_ERR_SIGNATURE});
    }
    {
        // Too wide or too many pixels: refused from the header, before the merged image.
        Bytes b = Build(Doc(false, 1, 1));
        // Height sits at header offset 14 and width at 18; 30001 is one past the 30000 that the
        // format allows.
        Patch32(b, 18, 30001);
        cases.push_back({"wider than the format allows", b, PSD_ERR_TOO_LARGE});
        // Each side is now allowed, but 20000 by 20000 is refused for its pixel count.
        Patch32(b, 18, 20000);
        Patch32(b, 14, 20000);
        cases.push_back({"more pixels than the cap", b, PSD_ERR_TOO_LARGE});
    }
    {
        Layer l = Simple();
        l.right = l.left - 1;
        cases.push_back({"right before left", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        l.bottom = l.top - 5;
        cases.push_back({"bottom above top", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        // From the lowest to the highest 32-bit edge is 2^32 - 1, which has no 32-bit width; it is
        // refused as too large, not as corrupt.
        l.left = -2147483647 - 1;
        l.right = 2147483647;
        cases.push_back({"edges at the ends of 32 bits", with_layer(l), PSD_ERR_TOO_LARGE});
        l = Simple();
        l.right = 20000;
        l.bottom = 20000;
        cases.push_back({"layer over the pixel cap", with_layer(l), PSD_ERR_TOO_LARGE});
        l = Simple();
        l.right = 16000;
        l.bottom = 16000;  // under the cap, but the channels hold four samples each
        cases.push_back({"huge layer with tiny data", with_layer(l), PSD_ERR_IMPLAUSIBLE});
        // Each under the cap, together over the bound a caller without a budget gets:
        // refused before anything is allocated.
        Document d = Doc(false);
        // Three copies of the 16000 by 16000 layer.
        d.layers = {l, l, l};
        cases.push_back({"layers together over the default bound", Build(d), PSD_ERR_BUDGET});
    }
    {
        // A 4 by 2 layer needs 8 samples per channel, so 7 raw samples are too few.
        Layer l = Simple(0, 0, 4, 2);
        l.channels[1].second = RawChannel(Bytes(7, 1));
        cases.push_back({"raw channel short", with_layer(l), PSD_ERR_IMPLAUSIBLE});
        // The first two bytes are the compression field, here 4, a kind the decoder does not know.
        l.channels[1].second = Bytes{0, 4, 1, 2};
        cases.push_back({"compression 4", with_layer(l), PSD_ERR_COMPRESSION + 4});
        // One byte cannot hold the two-byte compression field.
        l.channels[1].second = Bytes{0};
        cases.push_back({"channel of one byte", with_layer(l), PSD_ERR_CORRUPT});
        // RLE rows: 4 samples wanted per row.
        auto rle = [](std::vector<Bytes> rows) {
            Bytes b;
            Put16(b, 1);
            for (const Bytes& r : rows)
                Put16(b, std::uint32_t(r.size()));
            for (const Bytes& r : rows)
                Append(b, r);
            return b;
        };
        // Header 3 means the 4 literal bytes after it, exactly one row.
        const Bytes good = {3, 1, 2, 3, 4};
        // 0xFC is -4: repeat the next byte 5 times, one more than the row holds.
        l.channels[1].second = rle({good, {0xFC, 9}});
        cases.push_back({"RLE repeat overruns the row", with_layer(l), PSD_ERR_CORRUPT});
        // Header 4 asks for 5 literals, one more than the row holds.
        l.channels[1].second = rle({good, {4, 1, 2, 3, 4, 5}});
        cases.push_back({"RLE literal overruns the row", with_layer(l), PSD_ERR_CORRUPT});
        // Header 2 gives only 3 samples where 4 are needed.
        l.channels[1].second = rle({good, {2, 1, 2, 3}});
        cases.push_back({"RLE row short", with_layer(l), PSD_ERR_CORRUPT});
        // Header 3 wants 4 literals, but the row stores only 2 after it.
        l.channels[1].second = rle({good, {3, 1, 2}});
        cases.push_back({"RLE literal past its row's bytes", with_layer(l), PSD_ERR_CORRUPT});
        // 0xFD starts a repeat, but the row ends before the byte to repeat.
        l.channels[1].second = rle({good, {0xFD}});
        cases.push_back({"RLE repeat without its byte", with_layer(l), PSD_ERR_CORRUPT});
        Bytes counts = rle({good, good});
        // Dropping the last byte leaves the channel one byte short of what the counts add up to.
        counts.pop_back();
        l.channels[1].second = counts;
        cases.push_back({"RLE counts beyond the channel", with_layer(l), PSD_ERR_CORRUPT});
        // 8 samples are needed; ZIP data that unpacks to 7 or 9 is refused either way.
        l.channels[1].second = ZipChannel(Bytes(7, 3));
        cases.push_back({"ZIP too few bytes", with_layer(l), PSD_ERR_CORRUPT});
        l.channels[1].second = ZipChannel(Bytes(9, 3));
        cases.push_back({"ZIP too many bytes", with_layer(l), PSD_ERR_CORRUPT});
        Bytes bad = ZipChannel(Bytes(8, 3));
        // Flipping byte 4 spoils the compressed stream itself.
        bad[4] ^= 0xFF;
        l.channels[1].second = bad;
        cases.push_back({"ZIP stream garbled", with_layer(l), PSD_ERR_CORRUPT});
        bad = ZipPredictedChannel(Bytes(8, 3), 4, 2);
        // Cutting the last three bytes leaves a stream that ends early.
        bad.erase(bad.end() - 3, bad.end());
        l.channels[1].second = bad;
        cases.push_back({"ZIP stream cut", with_layer(l), PSD_ERR_CORRUPT});
    }
    {
        Layer l = Simple();
        // Simple stores channels -1, 2, 0, 1, so removing index 2 takes red away.
        l.channels.erase(l.channels.begin() + 2);
        cases.push_back({"pixel layer without a colour", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        // Divider kinds run from 0 to 3, so 7 is unknown.
        l.blocks = {SectionDivider(7)};
        cases.push_back({"unknown divider kind", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        Block luni{"8BIM", "luni", {}};
        // The name claims 0x7FFFFFFF units, but its block holds only one.
        Put32(luni.data, 0x7FFFFFFF);
        Put16(luni.data, 'a');
        l.blocks = {luni};
        cases.push_back({"name length past its block", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        // Two bytes cannot hold the four-byte divider kind.
        l.blocks = {Block{"8BIM", "lsct", {0, 0}}};
        cases.push_back({"divider block too short", with_layer(l), PSD_ERR_CORRUPT});
        l = Simple();
        l.pascal_name = "abc";
        Bytes b = with_layer(l);
        // Past the four 32-bit edges, the channel count and 6 bytes for each of 4 channels: 44 +
        // 16 + 2 + 24 = 86.
        const std::size_t blend_sig = first_record + 16 + 2 + 4 * 6;
        b[blend_sig] = 'X';
        cases.push_back({"record without its signature", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // Past signature, key, opacity, clipping, flags and filler, 12 bytes on, lies the extra
        // data length.
        Patch32(b, blend_sig + 12, 0x00FFFFFF);
        cases.push_back({"extra data length beyond the section", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // The first field of the extra data is the mask data length.
        Patch32(b, blend_sig + 16, 0x1000);
        cases.push_back({"mask length beyond the record", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // After the first channel's two-byte id comes its 32-bit length.
        Patch32(b, first_record + 18 + 2, 0xFFFFFFF0);
        cases.push_back({"channel length beyond the section", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // The high byte of the channel count, making it 65280 or more.
        b[first_record + 16] = 0xFF;
        cases.push_back({"channel count beyond the format's", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // The high byte of the layer count, asking for far more records than the section holds.
        b[count_offset] = 0x7F;
        cases.push_back({"layer count beyond the section", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        b[count_offset + 1] = 2;
        // The channel data is then read as a record; what it holds decides the status.
        cases.push_back({"one record missing", b, any_failure});
        b = with_layer(l);
        // At offset 34, after the colour mode and image resource lengths, lies the length of the
        // layer and mask section.
        Patch32(b, 34, 0xFFFFFFFF);
        cases.push_back({"layer section beyond the file", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // At offset 26 lies the colour mode data length.
        Patch32(b, 26, 0x7FFFFFFF);
        cases.push_back({"colour mode data beyond the file", b, PSD_ERR_CORRUPT});
        b = with_layer(l);
        // The default merged image is 5 wide, 3 rows and 3 raw channels, 45 sample bytes; the byte
        // before them is the low byte of its compression field.
        b[b.size() - Doc(false).width * 3 * 3 - 1] = 7;
        cases.push_back({"merged image compression 7", b, PSD_ERR_COMPRESSION + 7});
    }
    // Read and decoded in pieces of a megabyte, and of two bytes (a seam everywhere).
    for (std::size_t bytes : {0, 2}) {
        // Pieces of 0 mean the default size, and 2 puts a seam at every other byte.
        Pieces pieces(bytes);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", pieces " << bytes);
            Decoded r = DecodeBytes(c.file);
            if (c.status == any_failure) {
                EXPECT_NE(r.status, PSD_OK);
            } else {
                EXPECT_EQ(r.status, c.status);
            }
            // No refused file may leave a document behind.
            EXPECT_EQ(r.doc, nullptr);
        }
    }
}

// A file with every compression, a group and both name kinds.
Bytes RichFile() {
    // Covers every compression, a group's end and start, a Unicode and a Pascal name, a hidden
    // layer, and layers lying partly off a 9 by 7 canvas.
    Document d = Doc(false, 9, 7);
    d.layers.push_back(PixelLayer(Comp::Rle, false, true, -1, -1, 5, 3, 11).layer);
    Layer folder_end;
    folder_end.blocks = {SectionDivider(3)};
    d.layers.push_back(folder_end);
    Layer zip = PixelLayer(Comp::Zip, false, true, 2, 2, 4, 4, 12).layer;
    zip.blocks = {UnicodeName(u"ジップ")};
    d.layers.push_back(zip);
    Layer pred = PixelLayer(Comp::ZipPredicted, false, false, 0, 5, 3, 2, 13).layer;
    pred.pascal_name = "pred";
    pred.flags = 2;
    d.layers.push_back(pred);
    Layer folder;
    folder.blocks = {SectionDivider(1), UnicodeName(u"group")};
    d.layers.push_back(folder);
    d.layers.push_back(PixelLayer(Comp::Raw, false, true, 8, 6, 2, 2, 14).layer);
    return Build(d);
}

// The whole file must decode first, so a failure below can only come from the cut; every shorter
// prefix, down to no bytes, must then be refused.
TEST(PsdDecoder, EveryTruncationIsRefused) {
    const Bytes full = RichFile();
    ASSERT_EQ(DecodeBytes(full).status, PSD_OK);
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        Decoded r = DecodeBytes(cut);
        ASSERT_NE(r.status, PSD_OK) << "cut at " << n;
    }
}

// Random damage must never crash or read out of bounds (the sanitizer build checks);
// what decodes must be self-consistent.
TEST(PsdDecoder, RandomDamageIsRefusedOrConsistent) {
    const Bytes full = RichFile();
    // A fixed seed makes every round repeat exactly from one run to the next.
    std::mt19937 gen(2024);
    for (int round = 0; round < 4000; ++round) {
        Bytes b = full;
        // From one to four changes per round, each a random byte, one flipped bit, or 0xFF or
        // 0x00.
        const int changes = 1 + int(gen() % 4);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = gen() % b.size();
            switch (gen() % 3) {
            case 0: b[at] = std::uint8_t(gen()); break;
            case 1: b[at] ^= std::uint8_t(1u << (gen() % 8)); break;
            default: b[at] = (gen() & 1) ? 0xFF : 0x00; break;
            }
        }
        Decoded r = DecodeBytes(b);
        if (r.status != PSD_OK)
            continue;
        for (std::int32_t i = 0; i < r.doc->layer_count; ++i) {
            const psd_layer_record& rec = r.doc->layers[i];
            ASSERT_GE(rec.width, 0);
            ASSERT_GE(rec.height, 0);
            // Pixels must exist exactly when both sides are positive.
            ASSERT_EQ(rec.pixels != nullptr, rec.width > 0 && rec.height > 0);
            if (rec.pixels) {
                ASSERT_EQ(std::int64_t(rec.width), std::int64_t(rec.right) - rec.left);
                ASSERT_EQ(std::int64_t(rec.height), std::int64_t(rec.bottom) - rec.top);
                // The volatile sum makes every pixel really be read, so memory outside the block
                // would be touched.
                volatile std::uint32_t sum = 0;
                for (std::int64_t p = 0; p < std::int64_t(rec.width) * rec.height; ++p)
                    sum = sum + rec.pixels[p];
            }
            ASSERT_NE(rec.name, nullptr);
            ASSERT_EQ(rec.name[rec.name_length], 0);
        }
    }
}

TEST(PsdDecoder, FileErrors) {
    // d starts as a non-null value, so the test sees the failure set it to null.
    psd_document* d = reinterpret_cast<psd_document*>(1);
    EXPECT_EQ(psd::LoadDocumentFile("/nonexistent/file.psd", &d), PSD_ERR_OPEN);
    EXPECT_EQ(d, nullptr);
    // "/" is a folder: it opens, but reading it fails.
    EXPECT_EQ(psd::LoadDocumentFile("/", &d), PSD_ERR_READ);
    EXPECT_EQ(psd::LoadDocumentFile(nullptr, &d), PSD_ERR_ARGUMENT);
    EXPECT_EQ(psd::LoadDocumentFile("/x", nullptr), PSD_ERR_ARGUMENT);
    // FreeDocument is called with null to show it accepts it.
    psd::FreeDocument(nullptr);
}

}  // namespace
