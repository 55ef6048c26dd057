/*
 * Implements a layer that replays another animation from frame offset_frame, moved by offset, and
 * holds its target through a link. The drawing, state, range and rect queries all go through
 * ShownTarget, which refuses a dead target, a scene, or a target that reaches itself again through
 * references. Time maps to the target by subtracting offset_frame, and place maps by adding
 * offset, both saturated to 32 bits. Moving the layer changes offset instead of writing a key.
 */
#include "document/sprite_ref_anim.h"

#include <algorithm>
#include <vector>

#include "platform/narrowing.h"

namespace {

const std::string& NameOf(const CSpriteAnimation* target) {
    static const std::string empty;
    return target ? target->animation_name : empty;
}

TRect ScreenOf(const CSpriteAnimation* target) { return target ? target->rect : TRect(0, 0, 0, 0); }

// Whether showing node would show wanted again, following every live reference: inside
// nested groups and animations, and a reference whose target is itself a reference.
// visited keeps each target's walk to one.
bool Reaches(const CSpriteBase& node, const CSpriteAnimation* wanted,
             std::vector<const CSpriteAnimation*>& visited) {
    const std::int32_t kind = node.GetKind();
    if (kind == kSpriteRefAnim) {
        const CSpriteAnimation* t = static_cast<const CSpriteRefAnim&>(node).GetTarget();
        // Dead targets and scenes are not followed, since ShownTarget would not show them.
        if (t && !t->scene) {
            if (t == wanted)
                return true;
            // Each target is walked at most once, which ends loops that do not pass through
            // wanted.
            if (std::find(visited.begin(), visited.end(), t) == visited.end()) {
                visited.push_back(t);
                if (Reaches(*t, wanted, visited))
                    return true;
            }
        }
    }
    // A reference is searched both through its target above and through its own children here.
    if (kind == kSpriteGroup || kind == kSpriteAnimation || kind == kSpriteRefAnim) {
        for (const auto& child : static_cast<const CSpriteGroup&>(node).children)
            if (Reaches(*child, wanted, visited))
                return true;
    }
    return false;
}

}  // namespace

// Name and screen rect are copied from the target when the layer is made; a null target gives an
// empty name and a zero rect.
CSpriteRefAnim::CSpriteRefAnim(CSpriteAnimation* target, std::int32_t offsetFrame, const TPoint& offsetPoint)
    : CSpriteAnimation(NameOf(target), ScreenOf(target), false), offset_frame(offsetFrame), offset(offsetPoint),
      target_(target ? target->GetLink() : nullptr) {}

CSpriteRefAnim::CSpriteRefAnim(CSpriteAnimation* target, std::int32_t offsetFrame, const TPoint& offsetPoint,
                               std::uint32_t givenId)
    : CSpriteAnimation(NameOf(target), ScreenOf(target), false, givenId), offset_frame(offsetFrame),
      offset(offsetPoint), target_(target ? target->GetLink() : nullptr) {}

const CSpriteAnimation* CSpriteRefAnim::ShownTarget() const {
    const CSpriteAnimation* t = GetTarget();
    if (!t || t->scene)
        return nullptr;
    // A target that shows itself again through references would recurse without end; the
    // animation holding this reference is then on that loop too.
    std::vector<const CSpriteAnimation*> visited{t};
    // Example: A holds a reference to B, and B holds one to A. For a reference to A, the walk from
    // A finds B's reference pointing at A, so the result is null. The walk runs anew on each call.
    return Reaches(*t, t, visited) ? nullptr : t;
}

std::unique_ptr<CSpriteBase> CSpriteRefAnim::Clone() const {
    // Made with a null target so nothing is copied from it. The link is then copied directly, so
    // the clone follows the same target.
    auto copy = std::make_unique<CSpriteRefAnim>(nullptr, offset_frame, offset);
    copy->target_ = target_;
    CopyTo(copy.get());
    CopyChildrenTo(copy.get());
    CopyBaseTo(*copy);
    return copy;
}

namespace {

std::int32_t TargetFrame(std::int32_t frame, std::int32_t offsetFrame) {
    // Example: frame 12 with offset_frame 10 shows the target's frame 2.
    return saturate_cast<std::int32_t>(std::int64_t(frame) - offsetFrame);
}

TPoint Shifted(const TPoint& origin, const TPoint& by) {
    return TPoint(saturate_cast<std::int32_t>(std::int64_t(origin.X) + by.X),
                  saturate_cast<std::int32_t>(std::int64_t(origin.Y) + by.Y));
}

}  // namespace

void CSpriteRefAnim::Render(quill::image32& image, const TPoint& origin, std::int32_t frame,
                            RenderState state) const {
    if (frame < offset_frame || !IsVisible())
        return;
    if (const CSpriteAnimation* t = ShownTarget())
        t->Render(image, Shifted(origin, offset), TargetFrame(frame, offset_frame), state);
}

void CSpriteRefAnim::DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame,
                                    std::int32_t zoom, std::uint8_t flips) const {
    if (!canvas || frame < offset_frame)
        return;
    if (const CSpriteAnimation* t = ShownTarget())
        t->DrawFocusFrame(canvas, Shifted(origin, offset), TargetFrame(frame, offset_frame), zoom, flips);
}

// Without a shown target, first and last keep what the caller passed. Example: a target range of
// 0..20 with offset_frame 5 gives 5..25.
void CSpriteRefAnim::GetFrameRange(std::int32_t& first, std::int32_t& last) const {
    const CSpriteAnimation* t = ShownTarget();
    if (!t)
        return;
    std::int32_t f = 0, l = 0;
    t->GetFrameRange(f, l);
    first = saturate_cast<std::int32_t>(std::int64_t(f) + offset_frame);
    last = saturate_cast<std::int32_t>(std::int64_t(l) + offset_frame);
}

std::int32_t CSpriteRefAnim::GetStateAt(std::int32_t frame) const {
    // Zero before offset_frame or without a shown target, so kStateExists is clear and HitTest
    // fails.
    if (frame < offset_frame)
        return 0;
    const CSpriteAnimation* t = ShownTarget();
    return t ? t->GetStateAt(TargetFrame(frame, offset_frame)) : 0;
}

bool CSpriteRefAnim::HitTest(const TPoint& point, std::int32_t frame) const {
    if (!(GetStateAt(frame) & kStateExists))
        return false;
    TRect r;
    GetRectAt(r, frame);
    // The test is half-open: a rect 0..10 hits x 0 to 9.
    return r.Left <= point.X && point.X < r.Right && r.Top <= point.Y && point.Y < r.Bottom;
}

void CSpriteRefAnim::GetRectAt(TRect& out, std::int32_t frame) const {
    const CSpriteAnimation* t = ShownTarget();
    if (!t)
        return;
    if (frame < offset_frame) {
        out = TRect(0, 0, 0, 0);
        return;
    }
    const TRect& s = t->rect;
    // The target's rect is moved by offset less half its size. Example: target rect (0, 0, 100,
    // 50) and offset (30, 20) give (-20, -5, 80, 45), centred on offset. Without a shown target,
    // out is left as passed.
    const std::int64_t dx = std::int64_t(offset.X) - s.Width() / 2;
    const std::int64_t dy = std::int64_t(offset.Y) - s.Height() / 2;
    out = TRect(saturate_cast<std::int32_t>(s.Left + dx), saturate_cast<std::int32_t>(s.Top + dy),
                saturate_cast<std::int32_t>(s.Right + dx), saturate_cast<std::int32_t>(s.Bottom + dy));
}

void CSpriteRefAnim::SetRectKey(std::int32_t frame, const TRect& rect) {
    if (frame < offset_frame)
        return;
    TRect current(0, 0, 0, 0);
    GetRectAt(current, frame);
    // Only the move counts; no key is written.
    offset.X = saturate_cast<std::int32_t>(std::int64_t(offset.X) + rect.Left - current.Left);
    offset.Y = saturate_cast<std::int32_t>(std::int64_t(offset.Y) + rect.Top - current.Top);
}

void CSpriteRefAnim::ShiftFrames(std::int32_t delta) {
    // Only offset_frame moves; the target's own keys are not touched.
    offset_frame = saturate_cast<std::int32_t>(std::int64_t(offset_frame) + delta);
}

// Only this layer's own id matches; its target and children are not searched.
CSpriteBase* CSpriteRefAnim::FindById(std::uint32_t wanted) { return id == wanted ? this : nullptr; }
