// The leaf layers hand their key at the frame to the compositor: rectangle moved by the
// origin and zoomed, flips combined with the inherited ones, visibility and rate obeyed.
#include <gtest/gtest.h>

#include <memory>

#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"

namespace {

// The background of every target; a pixel that still holds this value after rendering was not
// drawn.
constexpr std::uint32_t kBack = 0x11223344u;

// A 2x2 texture whose four texels all differ, registered as cell 7 over the whole image, and an
// 8x8 target filled with kBack. Every case builds a new Scene, so no drawing carries over between
// cases.
struct Scene {
    CImageCell texture;
    quill::image32 target;

    Scene() {
        auto* img = new quill::image32;
        img->create(2, 2);
        img->rows[0][0] = 0xFF0000A0u;
        img->rows[0][1] = 0xFF0000A1u;
        img->rows[1][0] = 0xFF0000B0u;
        img->rows[1][1] = 0xFF0000B1u;
        texture.image = std::make_unique<quill::CImage>(img);
        texture.cells.AddCell(7, 0, 0, 2, 2);
        target.create(8, 8);
        target.fill(kBack);
    }
    std::uint32_t at(int x, int y) const { return target.rows[y][x]; }
};

// Opaque handling at full rate with the plain draw op copies texels whole.
std::unique_ptr<CSpriteImageCell> CopyLayer(CImageCell* texture, std::int32_t cell) {
    // The rectangle is the size of the cell, so at zoom 1 each texel covers one target pixel.
    auto s = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 2, 2), texture, cell);
    s->handling_type = 1;
    s->draw_op = 0;
    return s;
}

}  // namespace

// The expected picture is rebuilt pixel by pixel. The left edge is origin.X times zoom, or
// (origin.X - 2) times zoom when an inherited horizontal flip mirrors the rectangle about the
// origin. Example: inherited flip 1 at origin (3, 1) and zoom 1 gives left 1 and top 1.
TEST(SpriteRender, ImageCellLandsAtOriginTimesZoomAndCombinesFlips) {
    struct Case {
        std::uint8_t keyFlips, inheritedFlips;
        std::int8_t zoom;
    };
    const Case cases[] = {{0, 0, 1}, {0, 0, 2}, {1, 0, 2}, {0, 1, 1}, {1, 1, 2}, {2, 0, 2}, {3, 1, 1}};
    for (const Case& c : cases) {
        Scene s;
        auto layer = CopyLayer(&s.texture, 7);
        layer->SetHFlipKey(0, (c.keyFlips & 1) != 0);
        layer->SetVFlipKey(0, (c.keyFlips & 2) != 0);
        // An inherited horizontal flip mirrors the rectangle about the origin first.
        const TPoint origin((c.inheritedFlips & 1) ? 3 : 1, 1);
        layer->Render(s.target, origin, 0, RenderState{255, c.zoom, c.inheritedFlips});

        // Key flips and inherited flips combine by XOR, so a bit set in both cancels out, as in
        // case {1, 1, 2}.
        const std::uint8_t flips = c.keyFlips ^ c.inheritedFlips;
        const int left = ((c.inheritedFlips & 1) ? origin.X - 2 : origin.X) * c.zoom;
        const int top = origin.Y * c.zoom;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int u = x - left, v = y - top;
                std::uint32_t want = kBack;
                if (u >= 0 && v >= 0 && u < 2 * c.zoom && v < 2 * c.zoom) {
                    // Dividing by zoom maps each block of zoom by zoom pixels to one texel, and a
                    // set flip bit then mirrors the texel index within the 2x2 texture.
                    int tx = u / c.zoom, ty = v / c.zoom;
                    if (flips & 1) tx = 1 - tx;
                    if (flips & 2) ty = 1 - ty;
                    want = s.texture.image->image->rows[ty][tx];
                }
                ASSERT_EQ(s.at(x, y), want) << "pixel " << x << "," << y << " key flips " << int(c.keyFlips)
                                            << " inherited " << int(c.inheritedFlips) << " zoom " << int(c.zoom);
            }
        }
    }
}

TEST(SpriteRender, NothingIsDrawnWhereTheLayerMustNotShow) {
    struct Case {
        const char* what;
        void (*prepare)(CSpriteImageCell&);
        std::int32_t frame;
        std::uint8_t opacity;
        std::int32_t cell;
    };
    // Each case on its own must block drawing: frame 1 lies after the only key, cell 3 is not in
    // the texture, rate and opacity are 0, and handling 9 is unknown.
    const Case cases[] = {
        {"key hidden", [](CSpriteImageCell& l) { l.SetVisibleKey(0, false); }, 0, 255, 7},
        {"layer hidden", [](CSpriteImageCell& l) { l.visible = false; }, 0, 255, 7},
        {"after the last key", [](CSpriteImageCell&) {}, 1, 255, 7},
        {"no such cell", [](CSpriteImageCell&) {}, 0, 255, 3},
        {"zero rate", [](CSpriteImageCell& l) { l.SetAlphaKey(0, 0); }, 0, 255, 7},
        {"zero opacity", [](CSpriteImageCell&) {}, 0, 0, 7},
        {"unknown handling", [](CSpriteImageCell& l) { l.handling_type = 9; }, 0, 255, 7},
    };
    for (const Case& c : cases) {
        Scene s;
        auto layer = CopyLayer(&s.texture, c.cell);
        c.prepare(*layer);
        layer->Render(s.target, TPoint(1, 1), c.frame, RenderState{c.opacity, 1, 0});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(s.at(x, y), kBack) << c.what;
    }

    Scene s;
    // A layer without a texture draws nothing either.
    CSpriteImageCell orphan(0, TRect(0, 0, 2, 2), nullptr, 0);
    orphan.Render(s.target, TPoint(1, 1), 0, RenderState{255, 1, 0});
    EXPECT_EQ(s.at(1, 1), kBack);
}

TEST(SpriteRender, PolygonFillsItsZoomedRectangleAndIgnoresFlips) {
    Scene s;
    CSpriteColoredPolygon poly(0, TRect(0, 0, 2, 1));
    poly.colors = PolygonColors(0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u);
    poly.SetHFlipKey(0, true);
    // At origin (1, 2) with zoom 2, the rectangle (0, 0, 2, 1) covers x 2 to 5 and y 4 to 5.
    // Neither the key flip nor the inherited flip moves it.
    poly.Render(s.target, TPoint(1, 2), 0, RenderState{255, 2, 1});
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 4 && y < 6;
            if (inside) {
                EXPECT_NE(s.at(x, y), kBack) << x << "," << y;
            } else {
                EXPECT_EQ(s.at(x, y), kBack) << x << "," << y;
            }
        }
    }

    Scene hidden;
    // Clearing the layer-level flag alone keeps the same key from drawing anything.
    poly.visible = false;
    poly.Render(hidden.target, TPoint(1, 2), 0, RenderState{255, 2, 1});
    EXPECT_EQ(hidden.at(3, 4), kBack);
}
