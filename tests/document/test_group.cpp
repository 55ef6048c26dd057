/*
 * Exercises `CSpriteGroup` directly, without a document. It covers editing children by position,
 * removing by pointer, finding by id through the subtree, bounds and hit tests under flips, focus
 * frames, deep cloning, description texts, and walks that find or purge image cells. The helpers
 * build named polygon children; `Order` then shows the child order as one string, bottom to top.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/sprite_colored_polygon.h"
#include "document/sprite_group.h"
#include "document/sprite_image_cell.h"
#include "document/texture_list.h"
#include "probe_sprite.h"
#include "recording_canvas.h"

namespace {

// Builds a polygon layer with the given name, by default on a 10×10 rectangle at the origin, for
// use as a child in these tests.
std::unique_ptr<CSpriteBase> Named(const std::string& name, const TRect& rect = TRect(0, 0, 10, 10)) {
    auto s = std::make_unique<CSpriteColoredPolygon>(0, rect);
    s->SetName(name);
    return s;
}

// The children's names bottom to top.
std::string Order(const CSpriteGroup& g) {
    // Joins the names without separators, so the single-letter names used here read as one string
    // such as "ABCD".
    std::string s;
    for (const auto& c : g.children) s += c->GetName();
    return s;
}

void FillABCD(CSpriteGroup& g) {
    for (const char* n : {"A", "B", "C", "D"}) g.children.push_back(Named(n));
}

// `to` names a slot among the children as they stood before the move: the child lands in front of
// whatever stood at `to`. The result is the child's new index. For example, {3, 0} takes A out and
// puts it in front of D, giving BCAD, with A now at index 2. A refused move returns `from`
// unchanged.
TEST(SpriteGroup, MoveChildTable) {
    struct Case {
        int to, from;
        const char* order;
        int result;
    };
    const Case cases[] = {
        {3, 0, "BCAD", 2},   // upward: lands in front of the child that stood at to
        {0, 3, "DABC", 0},   // downward
        {4, 1, "ACDB", 3},   // to at count appends
        {5, 1, "ACDB", 3},   // to past count appends too
        {2, 1, "ABCD", 1},   // to = from + 1 changes nothing
        {1, 1, "ABCD", 1},   // to = from
        {0, 4, "ABCD", 4},   // from at count: nothing moves, from comes back
        {0, 9, "ABCD", 9},
        {0, -1, "ABCD", -1},  // negative from is refused like one past the end
        {-1, 2, "ABCD", 2},   // negative to is refused, the child stays at from
        {9, -1, "ABCD", -1},
    };
    for (const Case& c : cases) {
        CSpriteGroup g(0, TRect(0, 0, 100, 100));
        FillABCD(g);
        EXPECT_EQ(g.MoveChild(c.to, c.from), c.result) << c.to << "," << c.from;
        EXPECT_EQ(Order(g), c.order) << c.to << "," << c.from;
    }
}

// Out-of-range positions never throw. `ChildAt` returns null, `IndexOfChild` returns -1,
// `InsertChild` returns false, and `DeleteChildAt` does nothing. `InsertChild` accepts only
// 0..count-1, so a refused or null sprite stays with the caller.
TEST(SpriteGroup, PositionsOutOfRangeAnswerNullFalseOrMinusOne) {
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    FillABCD(g);
    CSpriteBase* b = g.ChildAt(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "B");
    EXPECT_EQ(g.ChildAt(-1), nullptr);
    EXPECT_EQ(g.ChildAt(4), nullptr);
    EXPECT_EQ(g.IndexOfChild(b), 1);

    // Insertion cannot append, and refuses negative positions; the caller keeps the sprite.
    for (int position : {4, 5, -1}) {
        auto e = Named("E");
        EXPECT_FALSE(g.InsertChild(position, e)) << position;
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(g.IndexOfChild(e.get()), -1);
    }
    std::unique_ptr<CSpriteBase> none;
    EXPECT_FALSE(g.InsertChild(0, none));
    auto e = Named("E");
    EXPECT_TRUE(g.InsertChild(0, e));
    EXPECT_EQ(e, nullptr);
    auto f = Named("F");
    // After E goes in, the order is EABCD with count 5. Position 4 is D, so F lands just below D.
    EXPECT_TRUE(g.InsertChild(4, f));  // in front of the top layer D
    EXPECT_EQ(Order(g), "EABCFD");

    g.DeleteChildAt(-1);
    g.DeleteChildAt(6);
    EXPECT_EQ(Order(g), "EABCFD");
    g.DeleteChildAt(5);
    EXPECT_EQ(Order(g), "EABCF");
}

// `FindById` reaches `deep` inside `sub`, but `RemoveChild` ignores it. Only a direct child such
// as `sub` is removed, and its whole subtree goes with it.
TEST(SpriteGroup, RemoveChildOnlyTakesDirectChildren) {
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    auto sub = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 10, 10));
    sub->children.push_back(Named("deep"));
    CSpriteBase* deep = sub->children[0].get();
    CSpriteBase* subPtr = sub.get();
    g.children.push_back(std::move(sub));
    g.children.push_back(Named("top"));

    ASSERT_EQ(g.FindById(deep->id), deep);
    g.RemoveChild(deep);  // found deeper in the tree: untouched
    EXPECT_EQ(g.Count(), 2);
    EXPECT_EQ(g.FindById(deep->id), deep);
    EXPECT_EQ(deep->GetName(), "deep");

    g.RemoveChild(subPtr);
    EXPECT_EQ(Order(g), "top");
    EXPECT_EQ(g.FindById(12345678), nullptr);
}

// A group's own id finds the group itself. Lookup then descends into child groups, so a leaf
// inside `sub` is found.
TEST(SpriteGroup, FindByIdSearchesTheSubtreeFrontToBack) {
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    EXPECT_EQ(g.FindById(g.id), &g);
    auto sub = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 10, 10));
    auto leaf = Named("leaf");
    CSpriteBase* leafPtr = leaf.get();
    sub->children.push_back(std::move(leaf));
    g.children.push_back(Named("first"));
    g.children.push_back(std::move(sub));
    EXPECT_EQ(g.FindById(leafPtr->id), leafPtr);
}

// The bounds are the union of the children's frame-0 rectangles: (-6, -3, 10, 20) here. A
// horizontal flip mirrors them around x=0, giving (-10, -3, 6, 20). A vertical flip mirrors them
// around y=0, giving (-6, -20, 10, 3). With no children the bounds are all zeros.
TEST(SpriteGroup, ChildrenBoundsUseFrameZeroAndTheGroupFlips) {
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    TRect b;
    g.ChildrenBounds(b, 0);
    EXPECT_EQ(b, TRect(0, 0, 0, 0));

    g.keys.SetKey(10, AnimationSequenceItem(10, TRect(0, 0, 100, 100)));
    g.children.push_back(Named("a", TRect(2, -3, 10, 4)));
    g.children.push_back(Named("b", TRect(-6, 1, 5, 20)));
    // A later key of a child plays no part: the bounds always use frame 0.
    g.children[0]->SetRectKey(10, TRect(500, 500, 600, 600));

    struct Case {
        bool hflip, vflip;
        TRect expected;
    };
    const Case cases[] = {
        {false, false, TRect(-6, -3, 10, 20)},
        {true, false, TRect(-10, -3, 6, 20)},
        {false, true, TRect(-6, -20, 10, 3)},
        {true, true, TRect(-10, -20, 6, 3)},
    };
    for (const Case& c : cases) {
        g.SetHFlipKey(10, c.hflip);
        g.SetVFlipKey(10, c.vflip);
        g.ChildrenBounds(b, 10);
        EXPECT_EQ(b, c.expected) << c.hflip << c.vflip;
    }
    // Flips are those of the floor key: before key 10 the key at 0 has none.
    g.ChildrenBounds(b, 5);
    EXPECT_EQ(b, TRect(-6, -3, 10, 20));
}

// Mirroring INT32_MIN would overflow. The mirrored right edge is held at INT32_MAX instead of
// wrapping, while the left edge becomes -5.
TEST(SpriteGroup, ChildrenBoundsSaturateAtTheEdgeOfTheRange) {
    CSpriteGroup g(0, TRect(0, 0, 10, 10));
    g.children.push_back(Named("a", TRect(INT32_MIN, 0, 5, 10)));
    g.SetHFlipKey(0, true);
    TRect b;
    g.ChildrenBounds(b, 0);
    EXPECT_EQ(b, TRect(-5, 0, INT32_MAX, 10));
}

// A point hits when it lies in the group's own rectangle or in the children's bounds shifted to
// the group's centre. Here that is (110, 110, 130, 120), with right and bottom edges exclusive.
// Flipped, the bounds are (90, 110, 110, 120). Outside the group's key range (frame 11 or -1),
// nothing hits.
TEST(SpriteGroup, HitTestTable) {
    // Own rectangle (100, 100, 120, 120), centre (110, 110); one child (0, 0, 20, 10).
    CSpriteGroup g(0, TRect(100, 100, 120, 120));
    g.keys.SetKey(10, AnimationSequenceItem(10, TRect(100, 100, 120, 120)));
    g.children.push_back(Named("a", TRect(0, 0, 20, 10)));
    struct Case {
        int x, y;
        bool hflip;
        int frame;
        bool hit;
    };
    const Case cases[] = {
        {125, 115, false, 0, true},   // in the children's bounds moved to the centre
        {129, 119, false, 0, true},   // last covered pixel
        {130, 115, false, 0, false},  // right edge exclusive
        {105, 105, false, 0, true},   // own rectangle only
        {95, 115, false, 0, false},
        {95, 115, true, 0, true},     // mirrored bounds (-20, 0, 0, 10) + centre
        {125, 115, true, 0, false},
        {90, 110, true, 0, true},
        {125, 115, false, 11, false},  // the group does not exist at 11
        {125, 115, false, -1, false},
    };
    for (const Case& c : cases) {
        g.SetHFlipKey(0, c.hflip);
        g.SetHFlipKey(10, c.hflip);
        EXPECT_EQ(g.HitTest(TPoint(c.x, c.y), c.frame), c.hit) << c.x << "," << c.y << " flip " << c.hflip;
    }
}

// The own rectangle is half-open, so x=5 misses. The zero-width child adds no area, so (20, 10)
// falls outside everything.
TEST(SpriteGroup, HitTestWithoutChildrenFallsBackToOwnRectangle) {
    CSpriteGroup g(0, TRect(-5, -5, 5, 5));
    EXPECT_TRUE(g.HitTest(TPoint(-5, -5), 0));
    EXPECT_TRUE(g.HitTest(TPoint(4, 4), 0));
    EXPECT_FALSE(g.HitTest(TPoint(5, 0), 0));
    // A child of zero width gives empty bounds, so only the own rectangle counts.
    g.children.push_back(Named("flat", TRect(20, 0, 20, 30)));
    EXPECT_FALSE(g.HitTest(TPoint(20, 10), 0));
}

// Each child's frame is ((origin + centre) + child rect) × zoom. For a: ((1, 1) + (10, 10)) × 2 =
// (22, 22), plus (2, 0, 10, 4) × 2, gives (26, 22, 42, 30). `passed` carries flips from the
// parent: 1 mirrors horizontally and cancels the group's own horizontal flip, 2 mirrors
// vertically.
TEST(SpriteGroup, FocusFramesArePlacedOnTheGroupCentreAtFrameZero) {
    // Group keys 0..10 with rect (0, 0, 20, 20): centre (10, 10). The child exists only at 0,
    // yet its frame shows at frame 5, posed as at frame 0.
    CSpriteGroup g(0, TRect(0, 0, 20, 20));
    g.keys.SetKey(10, AnimationSequenceItem(10, TRect(0, 0, 20, 20)));
    g.children.push_back(Named("a", TRect(2, 0, 10, 4)));
    g.children.push_back(Named("b", TRect(-4, -4, 0, 0)));

    struct Case {
        bool groupHFlip;
        std::uint8_t passed;
        const char* text;
    };
    const Case cases[] = {
        // origin (1, 1) + centre (10, 10) = (11, 11), zoom 2
        {false, 0, "FocusRect(26,22,42,30) FocusRect(14,14,22,22)"},
        {true, 0, "FocusRect(2,22,18,30) FocusRect(22,14,30,22)"},
        {false, 1, "FocusRect(2,22,18,30) FocusRect(22,14,30,22)"},
        {true, 1, "FocusRect(26,22,42,30) FocusRect(14,14,22,22)"},  // the two cancel
        {false, 2, "FocusRect(26,14,42,22) FocusRect(14,22,22,30)"},
    };
    for (const Case& c : cases) {
        g.SetHFlipKey(0, c.groupHFlip);
        g.SetHFlipKey(10, c.groupHFlip);
        RecordingCanvas canvas;
        g.DrawFocusFrame(&canvas, TPoint(1, 1), 5, 2, c.passed);
        EXPECT_EQ(canvas.Text(), c.text) << c.groupHFlip << int(c.passed);
    }

    RecordingCanvas canvas;
    // At frame 11, past the group's last key, nothing is drawn. A null canvas must be accepted
    // without drawing.
    g.DrawFocusFrame(&canvas, TPoint(1, 1), 11, 2, 0);  // the group does not exist there
    EXPECT_EQ(canvas.Text(), "");
    g.DrawFocusFrame(nullptr, TPoint(1, 1), 5, 2, 0);
}

// The clone has new ids at every level but the same rectangle, keys, tag and kind. Each child,
// down to the nested group's child, is a distinct object.
TEST(SpriteGroup, CloneIsDeep) {
    CSpriteGroup g(0, TRect(1, 2, 30, 40));
    g.keys.SetKey(7, AnimationSequenceItem(7, TRect(5, 5, 6, 6)));
    g.SetTag(9);
    auto a = Named("A", TRect(0, 0, 3, 3));
    a->SetTag(4);
    a->SetAlphaKey(3, 77);
    auto sub = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 8, 8));
    sub->children.push_back(Named("C"));
    g.children.push_back(std::move(a));
    g.children.push_back(std::move(sub));

    std::unique_ptr<CSpriteBase> copy = g.Clone();
    ASSERT_EQ(copy->GetKind(), kSpriteGroup);
    auto& c = static_cast<CSpriteGroup&>(*copy);
    EXPECT_NE(c.id, g.id);
    EXPECT_EQ(c.rect, g.rect);
    EXPECT_EQ(c.keys.items, g.keys.items);
    EXPECT_EQ(c.GetTag(), 9);
    ASSERT_EQ(c.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(c.children[i].get(), g.children[i].get());
        EXPECT_NE(c.children[i]->id, g.children[i]->id);
        EXPECT_EQ(c.children[i]->keys.items, g.children[i]->keys.items);
        EXPECT_EQ(c.children[i]->GetTag(), g.children[i]->GetTag());
        EXPECT_EQ(c.children[i]->GetKind(), g.children[i]->GetKind());
    }
    auto& csub = static_cast<CSpriteGroup&>(*c.children[1]);
    ASSERT_EQ(csub.Count(), 1);
    EXPECT_NE(csub.children[0].get(), static_cast<CSpriteGroup&>(*g.children[1]).children[0].get());
}

// Copies go after the target's existing children, and the target takes the source's rectangle.
// Copying a group into itself is refused, so it keeps its two children.
TEST(SpriteGroup, CopyChildrenToAppendsBehindTheTargetsChildren) {
    CSpriteGroup from(0, TRect(0, 0, 50, 60));
    from.children.push_back(Named("x"));
    from.children.push_back(Named("y"));
    CSpriteGroup to(0, TRect(0, 0, 1, 1));
    to.children.push_back(Named("w"));
    from.CopyChildrenTo(&to);
    EXPECT_EQ(Order(to), "wxy");
    EXPECT_EQ(to.rect, TRect(0, 0, 50, 60));
    from.CopyChildrenTo(&from);  // into itself: refused rather than growing without end
    EXPECT_EQ(Order(from), "xy");
}

// Lines are appended after what the list already holds. W and H are right minus left and bottom
// minus top at frame 0. A layer that does not exist at frame 0 reports zeros.
TEST(SpriteGroup, DescribeChildrenTexts) {
    CImageCell texture;
    texture.cells.AddCell(3, 0, 0, 8, 8);
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    g.children.push_back(std::make_unique<CSpriteGroup>(0, TRect(-4, -6, 6, 4)));
    g.children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(1, 2, 33, 18), &texture, 3));
    g.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(-10, -20, -5, -8)));
    g.children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 7, 9), nullptr));
    // The texts use frame 0 even where the layer starts later: not there at 0 gives zeros.
    g.children.push_back(std::make_unique<CSpriteColoredPolygon>(4, TRect(1, 1, 2, 2)));
    std::list<std::string> out{"kept"};
    g.DescribeChildren(out);
    const std::list<std::string> expected{
        "kept",
        "Group [X : -4, Y : -6, W : 10, H : 10]",
        "Cell #3 [X : 1, Y : 2, W : 32, H : 16]",
        "Polygon [X : -10, Y : -20, W : 5, H : 12]",
        "No Name [X : 0, Y : 0, W : 7, H : 9]",
        "Polygon [X : 0, Y : 0, W : 0, H : 0]",
    };
    EXPECT_EQ(out, expected);
}

// The searches go past a nested group that holds no image cell and into later siblings.
// `CollectCellUsers` pairs each matching image cell with the group that directly holds it.
TEST(SpriteGroup, CellWalks) {
    CImageCell texture, other;
    texture.cells.AddCell(0, 0, 0, 8, 8);
    other.cells.AddCell(0, 0, 0, 8, 8);

    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    auto empty = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 1, 1));
    empty->children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(0, 0, 1, 1)));
    g.children.push_back(std::move(empty));
    auto nested = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 1, 1));
    nested->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 1));
    const CSpriteGroup* nestedPtr = nested.get();
    const CSpriteBase* deepCell = nested->children[0].get();
    g.children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 0));
    const CSpriteBase* topCell = g.children.back().get();
    g.children.push_back(std::move(nested));

    EXPECT_TRUE(g.UsesTexture(&texture));  // after a nested group without image cells
    EXPECT_FALSE(g.UsesTexture(&other));
    EXPECT_TRUE(g.UsesCell(&texture, 0));
    EXPECT_TRUE(g.UsesCell(&texture, 1));  // found in the nested group
    EXPECT_FALSE(g.UsesCell(&texture, 2));
    EXPECT_FALSE(g.UsesCell(&other, 0));

    CellUserList users;
    g.CollectCellUsers(&texture, 1, users);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front().first, nestedPtr);
    EXPECT_EQ(static_cast<const CSpriteBase*>(users.front().second), deepCell);
    users.clear();
    g.CollectCellUsers(&texture, 0, users);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front().first, &g);
    EXPECT_EQ(static_cast<const CSpriteBase*>(users.front().second), topCell);
}

// Image cells are removed when their texture has no cell at their index, or when they have no
// texture. Other layers stay, and nested groups are purged too; `sub` is left empty but kept. The
// texture's cell list is not changed.
TEST(SpriteGroup, PurgeMissingCellsRemovesOnlyImageCellsWithoutTheirCell) {
    CImageCell texture;
    texture.cells.AddCell(0, 0, 0, 8, 8);
    CSpriteGroup g(0, TRect(0, 0, 100, 100));
    auto gone = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 1);
    gone->SetName("gone");
    g.children.push_back(std::move(gone));
    g.children.push_back(Named("poly"));
    auto kept = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 0);
    kept->SetName("kept");
    g.children.push_back(std::move(kept));
    auto noTexture = std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), nullptr, 0);
    noTexture->SetName("null");
    g.children.push_back(std::move(noTexture));
    auto sub = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 1, 1));
    sub->SetName("sub");
    sub->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 5));
    sub->children.push_back(std::make_unique<CSpriteImageCell>(0, TRect(0, 0, 1, 1), &texture, 5));
    g.children.push_back(std::move(sub));

    g.PurgeMissingCells();
    EXPECT_EQ(Order(g), "polykeptsub");
    EXPECT_EQ(static_cast<CSpriteGroup&>(*g.children[2]).Count(), 0);
    EXPECT_EQ(texture.cells.size(), 1);  // the texture is left alone
}

}  // namespace
