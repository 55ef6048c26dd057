/*
 * An animation is a sprite group with a name, a scene flag, a list of frame markers and a shared
 * cell that points back at itself. Rendering, focus frames, frame range, state and hit testing all
 * walk the children: drawing goes first to last, and hit testing goes last to first. SetMarker
 * keeps the markers sorted by frame with one per frame, and the other marker methods read that
 * list. The destructor clears the shared cell first, so anyone holding a copy of link_ sees null
 * once the animation is being destroyed.
 */
#include "document/animation.h"

#include <algorithm>

#include "document/sprite_image_cell.h"
#include "document/sprite_ref_anim.h"
#include "platform/narrowing.h"

CSpriteAnimation::CSpriteAnimation(const std::string& name, const TRect& screen, bool isScene)
    : CSpriteGroup(0, screen), animation_name(name), scene(isScene),
      link_(std::make_shared<CSpriteAnimation*>(this)) {}

CSpriteAnimation::CSpriteAnimation(const std::string& name, const TRect& screen, bool isScene,
                                   std::uint32_t givenId)
    : CSpriteGroup(0, screen, givenId), animation_name(name), scene(isScene),
      link_(std::make_shared<CSpriteAnimation*>(this)) {}

CSpriteAnimation::~CSpriteAnimation() {
    // Disarm every reference before anything of this animation goes.
    *link_ = nullptr;
    markers.clear();
    DeleteAllChildren();
}

std::unique_ptr<CSpriteBase> CSpriteAnimation::Clone() const {
    // The copy starts with an empty name and its own link cell; CopyTo then sets the name, the
    // scene flag and the markers.
    auto copy = std::make_unique<CSpriteAnimation>(std::string(), rect, scene);
    CopyTo(copy.get());
    CopyChildrenTo(copy.get());
    CopyBaseTo(*copy);
    return copy;
}

void CSpriteAnimation::Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                              RenderState state) const {
    if (!IsVisible())
        return;
    // Alpha is read at frame 0 whatever frame is drawn, and a negative value hides the whole
    // animation. It scales the inherited alpha: a = 128 under 255 gives 128, while a = 300 is
    // clamped to 255 and leaves the inherited alpha unchanged.
    const std::int32_t a = GetAlphaAt(0);
    if (a < 0)
        return;
    const std::uint32_t rate = std::uint32_t(std::min(a, 255)) * state.alpha / 255;
    state.alpha = std::uint8_t(std::min<std::uint32_t>(rate, 255));
    for (const auto& child : children)
        child->Render(target, origin, frame, state);
}

void CSpriteAnimation::DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame,
                                      std::int32_t zoom, std::uint8_t flips) const {
    if (!canvas || !(GetStateAt(frame) & kStateExists))
        return;
    for (const auto& child : children)
        child->DrawFocusFrame(canvas, origin, frame, zoom, flips);
}

void CSpriteAnimation::GetFrameRange(std::int32_t& first, std::int32_t& last) const {
    // Starting at 0 means the range always includes frame 0: children spanning 3..10 and -2..5
    // give -2..10, and no children give 0..0.
    first = 0;
    last = 0;
    for (const auto& child : children) {
        // A layer that leaves its outputs alone (an inert reference) adds nothing.
        std::int32_t f = 0, l = 0;
        child->GetFrameRange(f, l);
        first = std::min(first, f);
        last = std::max(last, l);
    }
}

std::int32_t CSpriteAnimation::GetStateAt(std::int32_t frame) const {
    // Only the exists and visible bits of the children are merged, and the scan stops as soon as
    // both are set; an animation with no children gives 0.
    std::int32_t state = 0;
    for (const auto& child : children) {
        state |= child->GetStateAt(frame) & (kStateExists | kStateVisible);
        if (state == (kStateExists | kStateVisible))
            break;
    }
    return state;
}

void CSpriteAnimation::PurgeMissingCells() {
    for (std::size_t i = 0; i < children.size();) {
        CSpriteBase* child = children[i].get();
        const std::int32_t kind = child->GetKind();
        if (kind == kSpriteImageCell && !static_cast<CSpriteImageCell*>(child)->HasCell()) {
            // i is not advanced after an erase, because the next child has moved into slot i.
            // Groups and referenced animations are purged in turn.
            children.erase(children.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (kind == kSpriteGroup || kind == kSpriteRefAnim)
            static_cast<CSpriteGroup*>(child)->PurgeMissingCells();
        ++i;
    }
}

CSpriteBase* CSpriteAnimation::HitTestChildren(const TPoint& point, std::int32_t frame,
                                               std::int32_t& position) const {
    // Searches from the last child down, so the one drawn on top wins; position is -1 when no
    // child is hit.
    for (std::int32_t i = Count() - 1; i >= 0; --i) {
        CSpriteBase* child = children[std::size_t(i)].get();
        if (child->HitTest(point, frame)) {
            position = i;
            return child;
        }
    }
    position = -1;
    return nullptr;
}

CSpriteBase* CSpriteAnimation::HitTestChildren(const TPoint& point, std::int32_t frame) const {
    std::int32_t position;
    return HitTestChildren(point, frame, position);
}

void CSpriteAnimation::DescribeLayersAtFrame(std::list<std::string>& out, std::int32_t frame) const {
    for (const auto& child : children) {
        const bool exists = (child->GetStateAt(frame) & kStateExists) != 0;
        TRect r;
        child->GetRectAt(r, frame);
        // The bounds suffix appears only for layers that exist at this frame. Groups show their
        // centre instead, image cells show their name, and referenced animations show the name of
        // the animation they point to.
        const std::string suffix =
            exists ? " [X : " + std::to_string(r.Left) + ", Y : " + std::to_string(r.Top) + ", W : " +
                         std::to_string(r.Width()) + ", H : " + std::to_string(r.Height()) + "]"
                   : std::string();
        switch (child->GetKind()) {
            case kSpriteGroup:
                out.push_back(exists ? "Group [X : " + std::to_string(HalfSum(r.Left, r.Right)) + ", Y : " +
                                           std::to_string(HalfSum(r.Top, r.Bottom)) + "]"
                                     : std::string("Group"));
                break;
            case kSpriteImageCell:
                out.push_back(child->GetName());
                break;
            case kSpriteRefAnim:
                out.push_back(static_cast<const CSpriteRefAnim&>(*child).animation_name);
                break;
            case kSpriteColoredPolygon:
                out.push_back("Polygon" + suffix);
                break;
            default:
                out.push_back("No Name" + suffix);
                break;
        }
    }
}

void CSpriteAnimation::CopyTo(CSpriteAnimation* target) const {
    // Markers the target has at frames this one lacks are kept; those at shared frames take this
    // one's type and value.
    if (!target || target == this)
        return;
    target->animation_name = animation_name;
    target->scene = scene;
    // Through SetMarker, so the target keeps one marker per frame in frame order.
    for (const FrameMarker& m : markers)
        target->SetMarker(m.type, m.value, m.frame);
}

bool CSpriteAnimation::HasMarkerAt(std::int32_t frame) const {
    return std::any_of(markers.begin(), markers.end(), [&](const FrameMarker& m) { return m.frame == frame; });
}

void CSpriteAnimation::SetMarker(const std::string& type, const std::string& value, std::int32_t frame) {
    // Kept in frame order, so the place is found by binary search.
    auto at = std::lower_bound(markers.begin(), markers.end(), frame,
                               [](const FrameMarker& m, std::int32_t f) { return m.frame < f; });
    // With markers at 2 and 7, frame 5 is inserted between them, while frame 7 overwrites the
    // existing type and value.
    if (at != markers.end() && at->frame == frame) {
        at->type = type;
        at->value = value;
        return;
    }
    markers.insert(at, FrameMarker(type, value, frame));
}

bool CSpriteAnimation::GetMarker(std::string& type, std::string& value, std::int32_t frame) const {
    // When no marker matches, type and value are left as they were.
    for (const FrameMarker& m : markers) {
        if (m.frame == frame) {
            type = m.type;
            value = m.value;
            return true;
        }
    }
    return false;
}

void CSpriteAnimation::RemoveMarker(std::int32_t frame) {
    // Removes every marker at the frame; SetMarker never leaves more than one there.
    std::erase_if(markers, [&](const FrameMarker& m) { return m.frame == frame; });
}
