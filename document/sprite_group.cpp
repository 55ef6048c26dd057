/*
 * Maintains a group layer's ordered child list and answers questions about it: checked insert,
 * delete and reorder, deep cloning, text descriptions, and recursive searches by id, texture and
 * cell. The geometry combines the group's own keyed rectangle with its children, whose frame-0
 * rectangles are placed around the centre of that rectangle and mirrored by the group's flip keys.
 * The focus frame and hit testing both use that placement. The texture and cell walks descend
 * through groups and animations, but not through reference animations.
 */
#include "document/sprite_group.h"

#include <algorithm>

#include "document/sprite_image_cell.h"
#include "platform/narrowing.h"

namespace {

// Mirrors about the origin; the negation is saturated, since -INT32_MIN has no value.
TRect Mirrored(TRect r, std::uint8_t flips) {
    // Bit 0 mirrors horizontally: the new Left is -Right and the new Right is -Left, so (2, 0, 10,
    // 4) becomes (-10, 0, -2, 4) and the rectangle stays well ordered.
    if (flips & 1)
        r = TRect(saturate_cast<std::int32_t>(-std::int64_t(r.Right)), r.Top,
                  saturate_cast<std::int32_t>(-std::int64_t(r.Left)), r.Bottom);
    if (flips & 2)
        r = TRect(r.Left, saturate_cast<std::int32_t>(-std::int64_t(r.Bottom)), r.Right,
                  saturate_cast<std::int32_t>(-std::int64_t(r.Top)));
    return r;
}

}  // namespace

CSpriteGroup::CSpriteGroup(std::int32_t startFrame, const TRect& groupRect)
    : CSpriteBase(startFrame, groupRect), rect(groupRect) {}

CSpriteGroup::CSpriteGroup(std::int32_t startFrame, const TRect& groupRect, std::uint32_t givenId)
    : CSpriteBase(startFrame, groupRect, givenId), rect(groupRect) {}

CSpriteGroup::~CSpriteGroup() { DeleteAllChildren(); }

std::unique_ptr<CSpriteBase> CSpriteGroup::Clone() const {
    // The start frame 0 does not matter because CopyBaseTo then overwrites the keys; the children
    // are cloned first, each one getting a fresh id of its own.
    auto copy = std::make_unique<CSpriteGroup>(0, rect);
    CopyChildrenTo(copy.get());
    CopyBaseTo(*copy);
    return copy;
}

void CSpriteGroup::Render(quill::image32&, const TPoint&, std::int32_t, RenderState) const {}

std::uint8_t CSpriteGroup::FlipsAt(std::int32_t frame) const {
    std::uint8_t flips = 0;
    if (keys.IsHFlipAt(frame))
        flips |= 1;
    if (keys.IsVFlipAt(frame))
        flips |= 2;
    return flips;
}

TPoint CSpriteGroup::CentreAt(std::int32_t frame) const {
    TRect own;
    GetRectAt(own, frame);
    return TPoint(HalfSum(own.Left, own.Right), HalfSum(own.Top, own.Bottom));
}

void CSpriteGroup::DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                                  std::uint8_t flips) const {
    if (!canvas || !(GetStateAt(frame) & kStateExists))
        return;
    // The group's centre is added to the origin in 64 bits and saturated, so a large origin cannot
    // wrap when it becomes the children's origin.
    const TPoint c = CentreAt(frame);
    const TPoint p(saturate_cast<std::int32_t>(std::int64_t(origin.X) + c.X),
                   saturate_cast<std::int32_t>(std::int64_t(origin.Y) + c.Y));
    // XOR composes the flips: a child of an hflipped group drawn inside an hflipped parent ends up
    // unflipped, since 1 ^ 1 = 0.
    const std::uint8_t f = std::uint8_t(flips ^ FlipsAt(frame));
    // Children are posed as at frame 0 and carried by the group's own keys.
    for (const auto& child : children)
        child->DrawFocusFrame(canvas, p, 0, zoom, f);
}

bool CSpriteGroup::HitTest(const TPoint& point, std::int32_t frame) const {
    // Only a frame where none of exists, visible or key holds answers false; any single state bit
    // lets the test go on.
    if (GetStateAt(frame) == 0)
        return false;
    TRect own;
    GetRectAt(own, frame);
    TRect b;
    ChildrenBounds(b, frame);
    // An empty union (zero width or height, as with no children) is skipped. Otherwise it is
    // shifted onto the centre: own (0, 0, 100, 50) has centre (50, 25), so child bounds (-10, -5,
    // 10, 5) cover x 40..59 and y 20..29.
    if (b.Right != b.Left && b.Bottom != b.Top) {
        const std::int64_t cx = HalfSum(own.Left, own.Right);
        const std::int64_t cy = HalfSum(own.Top, own.Bottom);
        const std::int64_t x = point.X, y = point.Y;
        if (b.Left + cx <= x && x < b.Right + cx && b.Top + cy <= y && y < b.Bottom + cy)
            return true;
    }
    // Half-open on both axes, like the children's test: a point exactly on Right or Bottom misses.
    return own.Left <= point.X && point.X < own.Right && own.Top <= point.Y && point.Y < own.Bottom;
}

CSpriteBase* CSpriteGroup::FindById(std::uint32_t wanted) {
    // The search is depth-first, self before children in list order, so the first match in tree
    // order wins.
    if (id == wanted)
        return this;
    for (const auto& child : children)
        if (CSpriteBase* found = child->FindById(wanted))
            return found;
    return nullptr;
}

CSpriteBase* CSpriteGroup::ChildAt(std::int32_t position) const {
    if (position < 0 || position >= Count())
        return nullptr;
    return children[std::size_t(position)].get();
}

std::int32_t CSpriteGroup::IndexOfChild(const CSpriteBase* sprite) const {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == sprite)
            return std::int32_t(i);
    return -1;
}

bool CSpriteGroup::InsertChild(std::int32_t position, std::unique_ptr<CSpriteBase>& sprite) {
    if (!sprite || position < 0 || position >= Count())
        return false;
    children.insert(children.begin() + position, std::move(sprite));
    return true;
}

void CSpriteGroup::DeleteChildAt(std::int32_t position) {
    if (position < 0 || position >= Count())
        return;
    children.erase(children.begin() + position);
}

// A sprite that is not a direct child gives -1, which DeleteChildAt's range check turns into no
// deletion.
void CSpriteGroup::RemoveChild(CSpriteBase* sprite) { DeleteChildAt(IndexOfChild(sprite)); }

std::int32_t CSpriteGroup::MoveChild(std::int32_t to, std::int32_t from) {
    const std::int32_t count = Count();
    // A to at or past count is allowed here; only a negative to is refused.
    if (to == from || from < 0 || from >= count || to < 0)
        return from;
    std::unique_ptr<CSpriteBase> moved = std::move(children[std::size_t(from)]);
    children.erase(children.begin() + from);
    // Any to at or past count appends: with 5 children, to 9 puts the child last and answers 4.
    if (to >= count) {
        children.push_back(std::move(moved));
        return count - 1;
    }
    // to names the child that stood there before the removal.
    const std::int32_t at = from < to ? to - 1 : to;
    children.insert(children.begin() + at, std::move(moved));
    return at;
}

void CSpriteGroup::DeleteAllChildren() {
    // Front to back, as the layers were stacked.
    for (auto& child : children)
        child.reset();
    children.clear();
}

void CSpriteGroup::ChildrenBounds(TRect& out, std::int32_t frame) const {
    const std::uint8_t flips = FlipsAt(frame);
    // With no children the bounds stay (0, 0, 0, 0), which HitTest treats as no child area.
    out = TRect(0, 0, 0, 0);
    bool first = true;
    for (const auto& child : children) {
        TRect r;
        // Children are measured at frame 0, matching the pose DrawFocusFrame gives them; only the
        // flips come from the given frame.
        child->GetRectAt(r, 0);
        r = Mirrored(r, flips);
        if (first) {
            out = r;
            first = false;
            continue;
        }
        out.Left = std::min(out.Left, r.Left);
        out.Top = std::min(out.Top, r.Top);
        out.Right = std::max(out.Right, r.Right);
        out.Bottom = std::max(out.Bottom, r.Bottom);
    }
}

void CSpriteGroup::CopyChildrenTo(CSpriteGroup* target) const {
    // A null target or the group itself is refused, since copying into itself would append to the
    // vector being walked.
    if (!target || target == this)
        return;
    for (const auto& child : children)
        target->children.push_back(child->Clone());
    // The rect is set after the children, replacing the target's own.
    target->rect = rect;
}

void CSpriteGroup::DescribeChildren(std::list<std::string>& out) const {
    for (const auto& child : children) {
        std::string prefix;
        switch (child->GetKind()) {
            case kSpriteGroup:
                prefix = "Group";
                break;
            case kSpriteImageCell:
                // The cast is chosen by the kind code just read.
                prefix = "Cell #" + std::to_string(static_cast<const CSpriteImageCell&>(*child).cell);
                break;
            case kSpriteColoredPolygon:
                prefix = "Polygon";
                break;
            default:
                // Animations, references and any other kind fall back to "No Name".
                prefix = "No Name";
                break;
        }
        TRect r;
        child->GetRectAt(r, 0);
        // Each entry shows the frame-0 rectangle, e.g. "Polygon [X : 5, Y : 7, W : 20, H : 10]".
        out.push_back(prefix + " [X : " + std::to_string(r.Left) + ", Y : " + std::to_string(r.Top) +
                      ", W : " + std::to_string(r.Width()) + ", H : " + std::to_string(r.Height()) + "]");
    }
}

void CSpriteGroup::PurgeMissingCells() {
    // The index advances only when nothing was erased, because erase shifts the next child into
    // slot i. Only kSpriteGroup children are descended here, not animations.
    for (std::size_t i = 0; i < children.size();) {
        CSpriteBase* child = children[i].get();
        if (child->GetKind() == kSpriteImageCell && !static_cast<CSpriteImageCell*>(child)->HasCell()) {
            children.erase(children.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (child->GetKind() == kSpriteGroup)
            static_cast<CSpriteGroup*>(child)->PurgeMissingCells();
        ++i;
    }
}

namespace {

// Groups and animations pass the walk down; references are not searched.
const CSpriteGroup* AsSubtree(const CSpriteBase& child) {
    const std::int32_t kind = child.GetKind();
    return kind == kSpriteGroup || kind == kSpriteAnimation ? static_cast<const CSpriteGroup*>(&child) : nullptr;
}

const CSpriteImageCell* AsImageCell(const CSpriteBase& child) {
    return child.GetKind() == kSpriteImageCell ? static_cast<const CSpriteImageCell*>(&child) : nullptr;
}

}  // namespace

void CSpriteGroup::CollectCellUsers(const CImageCell* texture, std::int32_t cell, CellUserList& out) const {
    for (const auto& child : children) {
        // A match needs both the same texture pointer and the same cell number; each pair names
        // the match's immediate parent, so nested matches record the nested group rather than this
        // one.
        if (const CSpriteGroup* sub = AsSubtree(*child))
            sub->CollectCellUsers(texture, cell, out);
        else if (const CSpriteImageCell* ic = AsImageCell(*child); ic && ic->texture == texture && ic->cell == cell)
            out.emplace_back(this, ic);
    }
}

bool CSpriteGroup::UsesCell(const CImageCell* texture, std::int32_t cell) const {
    for (const auto& child : children) {
        if (const CSpriteGroup* sub = AsSubtree(*child)) {
            // The walk stops at the first match anywhere in the subtree.
            if (sub->UsesCell(texture, cell))
                return true;
        } else if (const CSpriteImageCell* ic = AsImageCell(*child); ic && ic->texture == texture && ic->cell == cell) {
            return true;
        }
    }
    return false;
}

// Works like UsesCell, except that any cell of the texture counts.
bool CSpriteGroup::UsesTexture(const CImageCell* texture) const {
    for (const auto& child : children) {
        if (const CSpriteGroup* sub = AsSubtree(*child)) {
            if (sub->UsesTexture(texture))
                return true;
        } else if (const CSpriteImageCell* ic = AsImageCell(*child); ic && ic->texture == texture) {
            return true;
        }
    }
    return false;
}
