/*
 * Tests for CSpriteRefAnim, a sprite that shows another animation (its target) starting at its own
 * offset frame and shifted by its offset point. Drawing is observed through ProbeSprite, which
 * appends each Render call to a shared RenderCall log, and through RecordingCanvas, which records
 * drawing calls as text. The tests cover the reference's geometry, timing, hit testing, editing
 * and cloning. They also show that a reference falls inert, drawing and covering nothing, when its
 * target is a scene, lies on a loop of references, or has been removed from its CAnimations list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/animations.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_ref_anim.h"
#include "probe_sprite.h"
#include "recording_canvas.h"

namespace {

// A 640 x 480 target whose one probe layer spans frames 0 to 20.
struct Fixture {
    // Shared with the probe, which appends one entry per Render call that reaches it.
    std::vector<RenderCall> log;
    CSpriteAnimation target{"Target", TRect(0, 0, 640, 480), false};
    // Not owning: the probe belongs to target.children, so this pointer lives only as long as the
    // fixture.
    CSpriteBase* layer = nullptr;

    Fixture() {
        auto probe = std::make_unique<ProbeSprite>(0, TRect(0, 0, 16, 16), &log);
        probe->AddKeyFrame(20);
        // Taken before the move below, which leaves probe empty.
        layer = probe.get();
        target.children.push_back(std::move(probe));
    }
};

TEST(SpriteRefAnim, TakesNameAndScreenFromTheTarget) {
    Fixture f;
    // The reference starts at frame 10 and sits at (100, 50).
    CSpriteRefAnim ref(&f.target, 10, TPoint(100, 50));
    EXPECT_EQ(ref.GetKind(), kSpriteRefAnim);
    EXPECT_EQ(ref.animation_name, "Target");
    EXPECT_EQ(ref.rect, TRect(0, 0, 640, 480));
    EXPECT_FALSE(ref.scene);
    // Count() is 0 because the reference owns no children; the target's layers stay with the
    // target.
    EXPECT_EQ(ref.Count(), 0);
    EXPECT_EQ(ref.GetTarget(), &f.target);
    ASSERT_EQ(ref.keys.items.size(), 1u);
    EXPECT_EQ(ref.keys.items[0].frame, 0);

    // An optional fourth argument sets the id instead of leaving it to the default.
    CSpriteRefAnim withId(&f.target, 0, TPoint(0, 0), 4000);
    EXPECT_EQ(withId.id, 4000u);
}

TEST(SpriteRefAnim, ExistsFromTheOffsetFrameOn) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 10, TPoint(100, 50));
    TRect r(1, 2, 3, 4);
    // Frame 9 comes before the offset frame, so the rect is zeroed rather than left as (1, 2, 3,
    // 4).
    ref.GetRectAt(r, 9);
    EXPECT_EQ(r, TRect(0, 0, 0, 0));
    EXPECT_EQ(ref.GetStateAt(9), 0);
    ref.GetRectAt(r, 10);
    // The target's 640 x 480 screen is centred on the offset: 100 - 320 = -220, 50 - 240 = -190,
    // 100 + 320 = 420, 50 + 240 = 290.
    EXPECT_EQ(r, TRect(-220, -190, 420, 290));
    EXPECT_EQ(ref.GetStateAt(10), 3);  // the target's state at its frame 0: no key bit for animations
    // The probe spans target frames 0 to 20, which become 10 to 30 once shifted by the offset
    // frame, so frame 31 is outside.
    EXPECT_EQ(ref.GetStateAt(30), 3);
    EXPECT_EQ(ref.GetStateAt(31), 0);

    std::int32_t first = 0, last = 0;
    ref.GetFrameRange(first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 30);

    quill::image32 image;
    ref.Render(image, TPoint(1, 2), 9, RenderState());
    EXPECT_TRUE(f.log.empty());
    ref.Render(image, TPoint(1, 2), 10, RenderState(200, 2, 1));
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0].frame, 0);
    // The origin (1, 2) plus the offset (100, 50), and frame 10 minus the offset frame 10 gives
    // frame 0. The origin is not moved to the screen's centre here.
    EXPECT_EQ(f.log[0].origin, TPoint(101, 52));
    EXPECT_EQ(f.log[0].state.alpha, 200);  // handed on unchanged; the target applies its own rate
    EXPECT_EQ(f.log[0].state.zoom, 2);
    EXPECT_EQ(f.log[0].state.flips, 1);
}

TEST(SpriteRefAnim, OddScreenHalvesTruncate) {
    CSpriteAnimation target("t", TRect(0, 0, 5, 3), false);
    // Halves of 5 and 3 are 2 and 1 after integer division. The rect starts at the offset minus
    // those halves and keeps the full width and height.
    CSpriteRefAnim ref(&target, 0, TPoint(-1, -1));
    TRect r;
    ref.GetRectAt(r, 0);
    EXPECT_EQ(r, TRect(-3, -2, 2, 1));  // moved by (-1 - 2, -1 - 1)
}

TEST(SpriteRefAnim, HitTestUsesTheCentredScreen) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 10, TPoint(100, 50));
    struct Case {
        int x, y, frame;
        bool hit;
    };
    // Left and top edges hit and right and bottom edges miss: 419 and 289 hit, 420 and 290 miss.
    // Frames 9 and 31 fall outside 10 to 30.
    const Case cases[] = {
        {-220, -190, 10, true}, {419, 289, 10, true}, {420, 0, 10, false}, {0, 290, 10, false},
        {0, 0, 9, false},       {0, 0, 30, true},     {0, 0, 31, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ref.HitTest(TPoint(c.x, c.y), c.frame), c.hit) << c.x << "," << c.y << " @" << c.frame;
}

TEST(SpriteRefAnim, ShiftFramesMovesTheOffsetNotTheKeys) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 10, TPoint(0, 0));
    const auto keys = ref.keys.items;
    ref.ShiftFrames(3);
    EXPECT_EQ(ref.offset_frame, 13);
    EXPECT_EQ(ref.keys.items, keys);
    // 13 + INT32_MAX cannot be held, and the offset ends at INT32_MAX instead of wrapping.
    ref.ShiftFrames(INT32_MAX);
    EXPECT_EQ(ref.offset_frame, INT32_MAX);
}

TEST(SpriteRefAnim, SetRectKeyMovesTheOffsetOnly) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 10, TPoint(100, 50));
    const auto keys = ref.keys.items;
    TRect r;
    ref.GetRectAt(r, 12);
    // Moving the rect by (20, -5) moves the offset by the same amount.
    ref.SetRectKey(12, TRect(r.Left + 20, r.Top - 5, r.Right + 20, r.Bottom - 5));
    EXPECT_EQ(ref.offset, TPoint(120, 45));
    // r is still the rect from before the move, so this left and top match the current position.
    // Only the size differs, and the offset stays.
    ref.SetRectKey(12, TRect(r.Left + 20, r.Top - 5, r.Right + 500, r.Bottom + 7));  // size only
    EXPECT_EQ(ref.offset, TPoint(120, 45));
    // Keys before the offset frame are ignored.
    ref.SetRectKey(9, TRect(0, 0, 1, 1));  // before the offset frame
    EXPECT_EQ(ref.offset, TPoint(120, 45));
    EXPECT_EQ(ref.keys.items, keys);
}

TEST(SpriteRefAnim, FindByIdDoesNotSearchTheTarget) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 0, TPoint(0, 0));
    EXPECT_EQ(ref.FindById(ref.id), &ref);
    // Ids inside the target are not found through the reference, nor is the target's own id.
    EXPECT_EQ(ref.FindById(f.layer->id), nullptr);
    EXPECT_EQ(ref.FindById(f.target.id), nullptr);
    EXPECT_FALSE(ref.UsesTexture(nullptr));
}

TEST(SpriteRefAnim, HiddenReferenceOrTargetDrawsNothing) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 0, TPoint(0, 0));
    quill::image32 image;
    // Either the reference or its target being hidden is enough to stop any probe call.
    ref.SetVisible(false);
    ref.Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_TRUE(f.log.empty());
    ref.SetVisible(true);
    f.target.SetVisible(false);
    ref.Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_TRUE(f.log.empty());
    f.target.SetVisible(true);
    ref.Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_EQ(f.log.size(), 1u);
}

TEST(SpriteRefAnim, SceneTargetMakesItInert) {
    Fixture f;
    f.target.scene = true;
    CSpriteRefAnim ref(&f.target, 0, TPoint(0, 0));
    EXPECT_EQ(ref.GetStateAt(0), 0);
    // Sentinels: an inert reference leaves the frame range and rect arguments untouched.
    std::int32_t first = -7, last = -8;
    ref.GetFrameRange(first, last);
    EXPECT_EQ(first, -7);
    EXPECT_EQ(last, -8);
    TRect r(1, 2, 3, 4);
    ref.GetRectAt(r, 0);
    EXPECT_EQ(r, TRect(1, 2, 3, 4));
    quill::image32 image;
    ref.Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_TRUE(f.log.empty());
    RecordingCanvas canvas;
    ref.DrawFocusFrame(&canvas, TPoint(0, 0), 0, 1, 0);
    EXPECT_EQ(canvas.Text(), "");
    EXPECT_FALSE(ref.HitTest(TPoint(0, 0), 0));
}

TEST(SpriteRefAnim, FocusFramesAreTheTargetsShifted) {
    CSpriteAnimation target("t", TRect(0, 0, 64, 48), false);
    target.children.push_back(std::make_unique<CSpriteColoredPolygon>(0, TRect(2, 0, 10, 4)));
    CSpriteRefAnim ref(&target, 5, TPoint(10, 20));
    RecordingCanvas canvas;
    ref.DrawFocusFrame(&canvas, TPoint(1, 1), 4, 2, 0);
    EXPECT_EQ(canvas.Text(), "");
    ref.DrawFocusFrame(&canvas, TPoint(1, 1), 5, 2, 1);
    // Origin (1, 1) plus offset (10, 20) gives (11, 21), added to the child's placement and then
    // scaled by zoom 2. At frame 4, before offset frame 5, nothing is drawn.
    EXPECT_EQ(canvas.Text(), "FocusRect(2,42,18,50)");  // ((-10, 0, -2, 4) + (11, 21)) * 2
}

TEST(SpriteRefAnim, CloneKeepsItsOwnNameAndTarget) {
    Fixture f;
    CSpriteRefAnim ref(&f.target, 4, TPoint(7, 8));
    ref.SetTag(5);
    // Renamed after construction: the clone keeps the name the reference stored, not the target's
    // current one.
    f.target.animation_name = "Renamed";
    std::unique_ptr<CSpriteBase> copy = ref.Clone();
    ASSERT_EQ(copy->GetKind(), kSpriteRefAnim);
    auto& c = static_cast<CSpriteRefAnim&>(*copy);
    EXPECT_NE(c.id, ref.id);
    EXPECT_EQ(c.animation_name, "Target");
    EXPECT_EQ(c.GetTarget(), &f.target);
    EXPECT_EQ(c.offset_frame, 4);
    EXPECT_EQ(c.offset, TPoint(7, 8));
    EXPECT_EQ(c.GetTag(), 5);
    EXPECT_EQ(c.rect, ref.rect);
}

// A reference that would show the animation holding it draws nothing instead of recursing,
// through any number of references, groups and references to references.
TEST(SpriteRefAnim, LoopsOfReferencesFallInert) {
    std::vector<RenderCall> log;
    CAnimations list;
    ASSERT_TRUE(list.Add("A", TRect(0, 0, 64, 48), false));
    ASSERT_TRUE(list.Add("B", TRect(0, 0, 64, 48), false));
    ASSERT_TRUE(list.Add("C", TRect(0, 0, 64, 48), false));
    // Pointers into the list, which owns the animations.
    CSpriteAnimation* a = list.At(0);
    CSpriteAnimation* b = list.At(1);
    CSpriteAnimation* c = list.At(2);
    for (CSpriteAnimation* anim : {a, b, c})
        anim->children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 4, 4), &log));
    // A shows itself directly; B holds a group holding a reference to A's reference to B.
    a->children.push_back(std::make_unique<CSpriteRefAnim>(a, 0, TPoint(0, 0)));
    // toB is a reference whose target is B. B's group below holds a reference to toB, so B reaches
    // itself through two references.
    auto toB = std::make_unique<CSpriteRefAnim>(b, 0, TPoint(0, 0));
    CSpriteRefAnim* toBPtr = toB.get();
    a->children.push_back(std::move(toB));
    auto group = std::make_unique<CSpriteGroup>(0, TRect(0, 0, 4, 4));
    group->children.push_back(std::make_unique<CSpriteRefAnim>(toBPtr, 0, TPoint(0, 0)));
    b->children.push_back(std::move(group));
    // C lies outside both loops, but what it would show lies on one.
    c->children.push_back(std::make_unique<CSpriteRefAnim>(b, 0, TPoint(0, 0)));
    c->children.push_back(std::make_unique<CSpriteRefAnim>(a, 0, TPoint(0, 0)));

    quill::image32 image;
    for (CSpriteAnimation* anim : {a, b, c}) {
        // Cleared per animation so the count below covers only this animation's render.
        log.clear();
        anim->Render(image, TPoint(0, 0), 0, RenderState());
        RecordingCanvas canvas;
        anim->DrawFocusFrame(&canvas, TPoint(0, 0), 0, 1, 0);
        std::int32_t first = 0, last = 0;
        anim->GetFrameRange(first, last);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(anim->GetStateAt(0), 3);
        std::int32_t position = -2;
        anim->HitTestChildren(TPoint(1, 1), 0, position);
        // Still a hit, on the animation's own 4 x 4 probe at (1, 1).
        EXPECT_GE(position, 0);
        std::list<std::string> names;
        anim->DescribeLayersAtFrame(names, 0);
        // Every reference child contributes nothing, so only children[0], the own probe, is drawn
        // and framed.
        ASSERT_EQ(log.size(), 1u);  // the own probe only
        EXPECT_EQ(log[0].id, anim->children[0]->id);
        EXPECT_EQ(canvas.Text(), "FocusRect(0,0,4,4)");
    }
    for (CSpriteAnimation* anim : {a, b, c})
        for (const auto& child : anim->children)
            if (child->GetKind() == kSpriteRefAnim) {
                EXPECT_EQ(static_cast<CSpriteRefAnim&>(*child).ShownTarget(), nullptr);
                EXPECT_EQ(child->GetStateAt(0), 0);
                EXPECT_FALSE(child->HitTest(TPoint(0, 0), 0));
            }
}

TEST(SpriteRefAnim, ChainsWithoutLoopsStillShow) {
    std::vector<RenderCall> log;
    CSpriteAnimation a("A", TRect(0, 0, 64, 48), false);
    CSpriteAnimation b("B", TRect(0, 0, 64, 48), false);
    CSpriteAnimation c("C", TRect(0, 0, 64, 48), false);
    a.children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 4, 4), &log));
    // B shows A twice, C shows B: A's probe is drawn twice, at both shifts and frames.
    b.children.push_back(std::make_unique<CSpriteRefAnim>(&a, 0, TPoint(1, 0)));
    b.children.push_back(std::make_unique<CSpriteRefAnim>(&a, 2, TPoint(0, 1)));
    c.children.push_back(std::make_unique<CSpriteRefAnim>(&b, 1, TPoint(10, 10)));
    quill::image32 image;
    // C's frame 3 minus its offset frame 1 is B's frame 2. B's first reference, with offset frame
    // 0, passes A frame 2 at (10, 10) + (1, 0). The second, with offset frame 2, passes frame 0 at
    // (10, 10) + (0, 1). Log order follows B's children.
    c.Render(image, TPoint(0, 0), 3, RenderState());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].origin, TPoint(11, 10));
    EXPECT_EQ(log[0].frame, 2);
    EXPECT_EQ(log[1].origin, TPoint(10, 11));
    EXPECT_EQ(log[1].frame, 0);
}

// Removing an animation that another one shows leaves the reference inert, not dangling.
TEST(SpriteRefAnim, RemovingTheTargetDisarmsTheReference) {
    std::vector<RenderCall> log;
    CAnimations list;
    ASSERT_TRUE(list.Add("shown", TRect(0, 0, 64, 48), false));
    ASSERT_TRUE(list.Add("holder", TRect(0, 0, 64, 48), false));
    CSpriteAnimation* shown = list.At(0);
    CSpriteAnimation* holder = list.At(1);
    for (int i = 0; i < 3; ++i)
        shown->children.push_back(std::make_unique<ProbeSprite>(0, TRect(0, 0, 100, 100), &log));
    holder->children.push_back(std::make_unique<CSpriteRefAnim>(shown, 0, TPoint(0, 0)));
    auto* ref = static_cast<CSpriteRefAnim*>(holder->children[0].get());
    // Cloned while the target still exists, to check that removal disarms copies too.
    std::unique_ptr<CSpriteBase> earlyClone = ref->Clone();

    quill::image32 image;
    holder->Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_EQ(log.size(), 3u);
    // The 100 x 100 probes cover (5, 5), so the reference is the child hit.
    EXPECT_EQ(holder->HitTestChildren(TPoint(5, 5), 0), ref);

    // Removing the animation clears the target of every reference to it, the earlier clone
    // included.
    list.Remove(shown);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ref->GetTarget(), nullptr);
    EXPECT_EQ(earlyClone->GetKind(), kSpriteRefAnim);
    EXPECT_EQ(static_cast<CSpriteRefAnim&>(*earlyClone).GetTarget(), nullptr);

    log.clear();
    holder->Render(image, TPoint(0, 0), 0, RenderState());
    EXPECT_TRUE(log.empty());
    std::int32_t position = 5;
    EXPECT_EQ(holder->HitTestChildren(TPoint(5, 5), 0, position), nullptr);
    // A miss sets position to -1, overwriting the 5 passed in.
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(holder->HitTest(TPoint(5, 5), 1));
    EXPECT_EQ(holder->GetStateAt(0), 0);
    RecordingCanvas canvas;
    holder->DrawFocusFrame(&canvas, TPoint(0, 0), 0, 1, 0);
    ref->DrawFocusFrame(&canvas, TPoint(0, 0), 0, 1, 0);
    ref->DrawOutline(&canvas, TPoint(0, 0), 0, 1);
    // The three calls together leave only one outline collapsed to the point (0, 0).
    EXPECT_EQ(canvas.Text(), "MoveTo(0,0) LineTo(0,0) LineTo(0,0) LineTo(0,0) LineTo(0,0)");
    std::int32_t first = 3, last = 4;
    holder->GetFrameRange(first, last);
    EXPECT_EQ(first, 0);
    // The holder still spans frame 0 from its own key. The inert child adds nothing.
    EXPECT_EQ(last, 0);
    std::list<std::string> names;
    holder->DescribeLayersAtFrame(names, 0);
    // The stored name survives the target's removal.
    EXPECT_EQ(names, std::list<std::string>{"shown"});
    std::unique_ptr<CSpriteBase> lateClone = ref->Clone();
    lateClone->Render(image, TPoint(0, 0), 0, RenderState());
    ref->SetRectKey(0, TRect(3, 4, 5, 6));
    // With no target, SetRectKey still places the offset at the rect's top-left.
    EXPECT_EQ(ref->offset, TPoint(3, 4));
    EXPECT_TRUE(log.empty());

    // Clearing the list the same way leaves nothing behind for the sanitizers to find.
    list.Clear();
    // The clone outlives the list and every animation in it, so this render must reach no freed
    // memory. A sanitizer run would report it if it did.
    earlyClone->Render(image, TPoint(0, 0), 0, RenderState());
}

}  // namespace

namespace {

// Fills the stack where FirstFrame and friends keep their locals, so a value they fail to
// set shows as this pattern rather than as a lucky zero.
__attribute__((noinline)) int DirtyStack() {
    // volatile keeps the writes from being dropped, and noinline gives the function a real frame
    // of its own. The fill only needs to differ from zero.
    volatile std::int32_t junk[256];
    for (int i = 0; i < 256; ++i)
        junk[i] = 0x5A5A5A5A;
    // Reading one element keeps the array in use.
    return junk[17];
}

}  // namespace

// A reference that shows nothing (no target, a scene, or a loop) covers no frame: its
// range is the empty one (first 0, last -1), never whatever the stack held.
TEST(SpriteRefAnim, InertReferencesHaveTheEmptyFrameRange) {
    CAnimations list;
    ASSERT_TRUE(list.Add("self", TRect(0, 0, 64, 48), false));
    ASSERT_TRUE(list.Add("scene", TRect(0, 0, 64, 48), true));
    CSpriteAnimation* self = list.At(0);
    CSpriteAnimation* scene = list.At(1);
    self->children.push_back(std::make_unique<CSpriteRefAnim>(self, 3, TPoint(0, 0)));
    // Built with no target, the state that removal leaves behind.
    CSpriteRefAnim removed(nullptr, 4, TPoint(0, 0));
    CSpriteRefAnim toScene(scene, 5, TPoint(0, 0));
    // One of each kind of inert reference: no target, a scene target, and a reference that shows
    // its own holder.
    const struct {
        const char* what;
        const CSpriteBase* ref;
    } cases[] = {{"no target", &removed}, {"scene", &toScene}, {"loop", self->children[0].get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled before each call, so a local left unset would return the pattern rather than 0
        // or -1.
        DirtyStack();
        EXPECT_EQ(c.ref->FirstFrame(), 0);
        DirtyStack();
        EXPECT_EQ(c.ref->LastFrame(), -1);
        DirtyStack();
        // -1, the span of the empty range from 0 to -1.
        EXPECT_EQ(c.ref->FrameSpan(), -1);
        for (std::int32_t frame : {-1, 0, 5, 100})
            EXPECT_EQ(c.ref->GetStateAt(frame), 0);
    }
    // The animation holding it still spans frame 0 only.
    EXPECT_EQ(self->FirstFrame(), 0);
    EXPECT_EQ(self->LastFrame(), 0);
}
