/*
 * Tests CSpriteAnimation on its own: frame markers, how Render passes opacity down to layers, the
 * combined layer state, the frame range, hit testing, layer description texts, focus frames,
 * purging of missing cells, Clone and CopyTo. Each test builds a fresh animation and pushes layers
 * straight into `children`. ProbeSprite logs the arguments each Render call receives, and
 * RecordingCanvas keeps each drawing call as text. Expected values are taken from these logs
 * rather than from pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/animation.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "document/texture_list.h"
#include "probe_sprite.h"
#include "recording_canvas.h"

namespace {

// Lists the markers in stored order as "frame:type/value " with a trailing blank, so one string
// comparison checks contents and order together.
std::string MarkerFrames(const CSpriteAnimation& a) {
    std::string s;
    for (const FrameMarker& m : a.markers) {
        s += std::to_string(m.frame);
        s += ':';
        s += m.type;
        s += '/';
        s += m.value;
        s += ' ';
    }
    return s;
}

// Markers stay sorted by frame whatever order they are set in. Setting a frame that already has a
// marker replaces its type and value. Negative frames are accepted and sort first.
TEST(FrameMarkers, KeptInFrameOrderOnePerFrame) {
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.SetMarker("t10", "v10", 10);
    a.SetMarker("t5", "v5", 5);
    a.SetMarker("t20", "v20", 20);
    EXPECT_EQ(MarkerFrames(a), "5:t5/v5 10:t10/v10 20:t20/v20 ");
    a.SetMarker("T", "V", 10);  // replaces, adds none
    EXPECT_EQ(MarkerFrames(a), "5:t5/v5 10:T/V 20:t20/v20 ");
    a.SetMarker("neg", "n", -3);
    EXPECT_EQ(MarkerFrames(a), "-3:neg/n 5:t5/v5 10:T/V 20:t20/v20 ");

    EXPECT_TRUE(a.HasMarkerAt(20));
    EXPECT_FALSE(a.HasMarkerAt(19));
    // The outputs start as "untouched" to show that a miss at frame 7 returns false and leaves
    // both strings alone.
    std::string type = "untouched", value = "untouched";
    EXPECT_FALSE(a.GetMarker(type, value, 7));
    EXPECT_EQ(type, "untouched");
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(a.GetMarker(type, value, 10));
    EXPECT_EQ(type, "T");
    EXPECT_EQ(value, "V");

    // Removing at a frame without a marker must be a no-op. The next check confirms that only the
    // marker at 5 went.
    a.RemoveMarker(7);  // none there
    a.RemoveMarker(5);
    EXPECT_EQ(MarkerFrames(a), "-3:neg/n 10:T/V 20:t20/v20 ");
}

// The expected values fit ownRate × stateAlpha / 255, truncated, with the rate clamped to 255. For
// example 128 × 128 / 255 = 64.25 gives 64, and 300 with 128 gives 128. A rate of 0 still calls
// the layer with alpha 0, while any negative rate skips every layer.
TEST(SpriteAnimation, RenderHandsDownTheOpacityTable) {
    struct Case {
        std::int32_t ownRate;
        std::uint8_t stateAlpha;
        int handed;  // -1: nothing drawn
    };
    const Case cases[] = {
        {255, 128, 128}, {100, 255, 100}, {300, 255, 255},  // above 255 counts as 255
        {300, 128, 128}, {128, 128, 64},  {0, 255, 0},
        {-5, 255, -1},                                      // a negative rate draws nothing
        {-300, 255, -1},
    };
    for (const Case& c : cases) {
        std::vector<RenderCall> log;
        CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
        // Written straight into the key: the setters clamp, a file or a hostile caller need not.
        a.keys.items[0].attribute.blend_rate = c.ownRate;
        a.children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 1, 1), &log));
        quill::image32 image;
        // The state is built as (alpha, zoom, flips). The checks below expect zoom 4, flips 2,
        // origin (3, -4) and frame 7 to reach the layer unchanged.
        a.Render(image, TPoint(3, -4), 7, RenderState(c.stateAlpha, 4, 2));
        // A negative `handed` means the layer must never be called. That is a different outcome
        // from being called with alpha 0.
        if (c.handed < 0) {
            EXPECT_TRUE(log.empty()) << c.ownRate;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.ownRate;
        EXPECT_EQ(log[0].state.alpha, c.handed) << c.ownRate << " " << int(c.stateAlpha);
        EXPECT_EQ(log[0].state.zoom, 4);
        EXPECT_EQ(log[0].state.flips, 2);
        EXPECT_EQ(log[0].origin, TPoint(3, -4));
        EXPECT_EQ(log[0].frame, 7);
    }
}

// Children are drawn in vector order, index 0 first. The log order therefore shows that the bottom
// layer is drawn before the one above it.
TEST(SpriteAnimation, RenderDrawsLayersBottomToTopUnlessHidden) {
    std::vector<RenderCall> log;
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 1, 1), &log));
    a.children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 1, 1), &log));
    quill::image32 image;
    // The animation's own key range plays no part: frame 50 is far past its only key.
    a.Render(image, TPoint(0, 0), 50, RenderState());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].id, a.children[0]->id);
    EXPECT_EQ(log[1].id, a.children[1]->id);

    log.clear();
    // A hidden animation calls none of its layers, even at frame 0 where both probes exist.
    a.SetVisible(false);
    a.Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_TRUE(log.empty());
}

// Judging by these expectations, 1 means some layer exists at the frame and 3 adds that an
// existing layer is visible. A layer having a key exactly at that frame adds nothing, as frames 0
// and 5 show.
TEST(SpriteAnimation, StateCombinesLayersAndNeverReportsAKey) {
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    EXPECT_EQ(a.GetStateAt(0), 0);  // no layers
    auto hidden = std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5));
    hidden->SetVisibleKey(0, false);
    // A second key at 10 keeps the hidden layer alive from 0 through 10. Frame 5 therefore still
    // reports 1, while frame 11 is past both layers and reports 0.
    hidden->keys.SetKey(10, AnimationSequenceItem(10, TRect(0, 0, 5, 5)));
    hidden->SetVisibleKey(10, false);
    a.children.push_back(std::move(hidden));
    EXPECT_EQ(a.GetStateAt(0), 1);  // exists, invisible; the key at 0 is not reported
    EXPECT_EQ(a.GetStateAt(5), 1);
    // This visible layer starts at frame 5 and has only that key. It adds the visible state at 5
    // but is absent at 0 and 11.
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(5, TRect(0, 0, 5, 5)));
    EXPECT_EQ(a.GetStateAt(5), 3);
    EXPECT_EQ(a.GetStateAt(0), 1);
    EXPECT_EQ(a.GetStateAt(11), 0);
}

// The range is the lowest first frame and highest last frame over all layers, widened to take in
// frame 0. For example, 5..30 becomes 0..30 and -10..-2 becomes -10..0. FrameSpan is last − first,
// so -4..9 gives 13.
TEST(SpriteAnimation, FrameRangeAlwaysIncludesFrameZero) {
    struct Case {
        int first, last;
        int expectFirst, expectLast;
    };
    const Case cases[] = {{5, 30, 0, 30}, {-10, -2, -10, 0}, {0, 0, 0, 0}, {-4, 9, -4, 9}};
    for (const Case& c : cases) {
        CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
        auto layer = std::make_unique<CSpriteColoredPolygon>(c.first, TRect(0, 0, 5, 5));
        // The layer gets keys at `first` and `last`. In the {0, 0} case both are the same frame,
        // so it has a single key.
        layer->AddKeyFrame(c.last);
        a.children.push_back(std::move(layer));
        // The outputs start at 99 so that the empty animation's (0, 0) is seen to be written, not
        // left over.
        std::int32_t first = 99, last = 99;
        a.GetFrameRange(first, last);
        EXPECT_EQ(first, c.expectFirst);
        EXPECT_EQ(last, c.expectLast);
        EXPECT_EQ(a.LastFrame(), c.expectLast);
        EXPECT_EQ(a.FrameSpan(), c.expectLast - c.expectFirst);
    }
    CSpriteAnimation empty("e", TRect(0, 0, 64, 48), false);
    std::int32_t first = 99, last = 99;
    empty.GetFrameRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

// Children are searched from the top (last index) down, and the first hit wins. (15, 15) lies in
// both layer 0 and layer 1 and reports 1. (35, 35) lies only in layer 2, which starts at frame 3,
// so at frame 0 it misses.
TEST(SpriteAnimation, HitTestChildrenTopDown) {
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 20, 20)));
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(10, 10, 30, 30)));
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(3, TRect(0, 0, 40, 40)));  // not at 0
    struct Case {
        int x, y;
        int position;
    };
    const Case cases[] = {{15, 15, 1}, {5, 5, 0}, {25, 25, 1}, {35, 35, -1}, {-1, 0, -1}};
    for (const Case& c : cases) {
        // 77 is a sentinel: a miss must overwrite it with -1. The null hit is then compared with
        // ChildAt(-1), which this test expects to be null as well.
        std::int32_t position = 77;
        CSpriteBase* hit = a.HitTestChildren(TPoint(c.x, c.y), 0, position);
        EXPECT_EQ(position, c.position) << c.x << "," << c.y;
        EXPECT_EQ(hit, a.ChildAt(c.position));
        EXPECT_EQ(a.HitTestChildren(TPoint(c.x, c.y), 0), hit);
    }
    // At frame 3 the layer that starts there is found at (35, 35) as index 2.
    std::int32_t position = 0;
    EXPECT_EQ(a.HitTestChildren(TPoint(35, 35), 3, position), a.ChildAt(2));
    EXPECT_EQ(position, 2);
}

// The animation's own HitTest accepts either a point inside a layer, shifted by half the 64×48
// screen, or a point inside the screen rectangle. Both count only at a frame where some layer
// exists.
TEST(SpriteAnimation, AnimationHitTestIsTheGroups) {
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 4, 4)));
    // Exists through its layer; bounds (0, 0, 4, 4) moved by the screen centre (32, 24).
    EXPECT_TRUE(a.HitTest(TPoint(33, 25), 0));
    // (64, 10) misses below, so the screen rectangle's right edge is excluded. At frame 1 no layer
    // exists, so even (33, 25), which lies inside the screen rectangle, misses.
    EXPECT_TRUE(a.HitTest(TPoint(1, 1), 0));  // the own screen rectangle
    EXPECT_FALSE(a.HitTest(TPoint(64, 10), 0));
    EXPECT_FALSE(a.HitTest(TPoint(33, 25), 1));  // no layer there
}

// Each layer yields one line, bottom first. A group shows its centre. A named layer shows only its
// name. Other layers show left, top, width and height, with "No Name" when unnamed. A reference
// shows its target's name.
TEST(SpriteAnimation, DescribeLayersAtFrameTexts) {
    CImageCell texture;
    texture.cells.AddCell(0, 0, 0, 8, 8);
    CSpriteAnimation target("Target", TRect(0, 0, 10, 10), false);
    target.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 1, 1)));

    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    auto group = std::make_unique<CSpriteGroup>(0, TRect(-7, -3, 4, 8));
    group->keys.SetKey(4, AnimationSequenceItem(4, TRect(-7, -3, 4, 8)));
    a.children.push_back(std::move(group));
    // A named image cell gives just its name at both frames, with no coordinates.
    auto cell = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 8, 8), &texture, 0);
    cell->SetName("layer name");
    a.children.push_back(std::move(cell));
    auto poly = std::make_unique<CSpriteColoredPolygon>(0, TRect(-5, 2, 15, 32));
    poly->keys.SetKey(4, AnimationSequenceItem(4, TRect(-5, 2, 15, 32)));
    a.children.push_back(std::move(poly));
    // The probe starts at frame 2 with its only key there, so it exists exactly at the first frame
    // described.
    a.children.push_back(std::make_unique<ProbeSprite>(2, TRect(1, 1, 4, 6), nullptr));
    a.children.push_back(std::make_unique<CSpriteRefAnim>(&target, 0, TPoint(0, 0)));
    target.animation_name = "Renamed";  // the reference keeps the name it was built with

    std::list<std::string> out;
    a.DescribeLayersAtFrame(out, 2);
    std::list<std::string> expected{
        "Group [X : -1, Y : 2]",  // (-7 + 4) / 2 truncates toward zero
        "layer name",
        "Polygon [X : -5, Y : 2, W : 20, H : 30]",
        "No Name [X : 1, Y : 1, W : 3, H : 5]",
        "Target",
    };
    EXPECT_EQ(out, expected);

    out.clear();
    // Past every layer's last key the coordinates are dropped and only the names remain.
    a.DescribeLayersAtFrame(out, 5);  // past every layer's last key
    expected = {"Group", "layer name", "Polygon", "No Name", "Target"};
    EXPECT_EQ(out, expected);
}

// Only the first polygon exists at frame 0, since the second starts at 1, so a single FocusRect is
// drawn. Its (2, 0, 10, 4) enters mirrored across x as (-10, 0, -2, 4). The origin (1, 2) is then
// added and the zoom of 3 applied, giving (-27, 6, -3, 18).
TEST(SpriteAnimation, FocusFramesPassTheSameArguments) {
    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(2, 0, 10, 4)));
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(1, TRect(0, 0, 1, 1)));
    RecordingCanvas canvas;
    a.DrawFocusFrame(&canvas, TPoint(1, 2), 0, 3, 1);
    EXPECT_EQ(canvas.Text(), "FocusRect(-27,6,-3,18)");  // ((-10, 0, -2, 4) + (1, 2)) * 3
    canvas.Clear();
    // At frame 2 the first layer is past its only key at 0 and the second past its only key at 1,
    // so nothing is drawn.
    a.DrawFocusFrame(&canvas, TPoint(1, 2), 2, 3, 0);  // no layer exists at 2
    EXPECT_EQ(canvas.Text(), "");
}

// The texture has one cell, so cell 0 exists and cell 9 does not. Purging removes the top-level
// cell 9 and the group's cell 9. The group stays with its cell 0 child, and the reference stays as
// it is.
TEST(SpriteAnimation, PurgeReachesGroupsAndAsksReferences) {
    CImageCell texture;
    texture.cells.AddCell(0, 0, 0, 8, 8);
    CSpriteAnimation target("t", TRect(0, 0, 10, 10), false);
    target.children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 9));

    CSpriteAnimation a("a", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 9));
    auto group = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 1, 1));
    group->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 9));
    group->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 0));
    a.children.push_back(std::move(group));
    a.children.push_back(std::make_unique<CSpriteRefAnim>(&target, 0, TPoint(0, 0)));
    a.PurgeMissingCells();
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.ChildAt(0)->GetKind(), kSpriteGroup);
    EXPECT_EQ(static_cast<CSpriteGroup*>(a.ChildAt(0))->Count(), 1);
    EXPECT_EQ(a.ChildAt(1)->GetKind(), kSpriteRefAnim);
    // Purging goes through the reference without reaching into the animation it points to. The
    // target keeps its own missing-cell layer.
    EXPECT_EQ(target.Count(), 1);  // a reference never purges its target
}

// A clone gets a new id, and every layer is copied into a new object with its own new id. Name,
// scene flag, markers, screen rect and tag are carried over as they are.
TEST(SpriteAnimation, CloneCopiesNameSceneMarkersAndLayers) {
    CSpriteAnimation a("walk", TRect(0, 0, 320, 240), true);
    a.SetMarker("se", "step", 4);
    a.SetMarker("se", "jump", 9);
    a.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 5, 5)));
    a.SetTag(3);
    std::unique_ptr<CSpriteBase> copy = a.Clone();
    ASSERT_EQ(copy->GetKind(), kSpriteAnimation);
    auto& c = static_cast<CSpriteAnimation&>(*copy);
    EXPECT_NE(c.id, a.id);
    EXPECT_EQ(c.animation_name, "walk");
    EXPECT_TRUE(c.scene);
    EXPECT_EQ(c.markers, a.markers);
    EXPECT_EQ(c.rect, a.rect);
    EXPECT_EQ(c.GetTag(), 3);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_NE(c.ChildAt(0), a.ChildAt(0));
    EXPECT_NE(c.ChildAt(0)->id, a.ChildAt(0)->id);
}

// CopyTo merges markers instead of replacing them. The source's markers are set into the target
// one by one, so at frame 8 "b/2" wins, the target's own 5 survives, and the result stays in frame
// order.
TEST(SpriteAnimation, CopyToKeepsTheTargetsMarkersInOrder) {
    CSpriteAnimation from("from", TRect(0, 0, 1, 1), true);
    from.SetMarker("a", "1", 2);
    from.SetMarker("b", "2", 8);
    CSpriteAnimation to("to", TRect(0, 0, 1, 1), false);
    to.SetMarker("c", "3", 5);
    to.SetMarker("d", "4", 8);
    from.CopyTo(&to);
    EXPECT_EQ(to.animation_name, "from");
    EXPECT_TRUE(to.scene);
    EXPECT_EQ(MarkerFrames(to), "2:a/1 5:c/3 8:b/2 ");
}

}  // namespace
