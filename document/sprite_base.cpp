/*
 * Implements the behaviour shared by every sprite kind. A property table maps attribute names to
 * getter/setter pairs, so SetProperty, GetProperty and ApplyAttributes all work through text. The
 * enumerated fields are stored as integers whose names come from three static maps. The key
 * setters edit the key at a frame, or create one there, in the keys timeline. The geometry
 * functions take the rect, pivot offset and angle at a frame and derive the pivot position, hit
 * tests, rotated centre and drag rotation, widening to 64 or 128 bits where sums can leave the
 * 32-bit range. Ids come from a global counter that every constructor moves forward.
 */
#include "document/sprite_base.h"

#include <algorithm>
#include <cmath>

#include "platform/narrowing.h"

// The id the next sprite built without a given id will take. It always ends up above every id
// handed to either constructor so far.
std::uint32_t NextSpriteId = 0;

// The property table is built before the setting names, and both before main.
const CSpriteBasePropertiesAccessor SpriteBaseProperties;
const CSpriteBaseStringToValue SpriteBaseEnumNames;

// These names are the attribute names SetProperty, GetProperty and ApplyAttributes accept. Each
// name is bound to a setter and getter taking and giving text.
CSpriteBasePropertiesAccessor::CSpriteBasePropertiesAccessor() {
    using quill::MakePropertyLoader;
    Register("tag", MakePropertyLoader(&CSpriteBase::SetTag, &CSpriteBase::GetTag));
    Register("lock", MakePropertyLoader(&CSpriteBase::SetLock, &CSpriteBase::GetLock));
    // Pointers to virtual members: a kind that overrides the pair is served too.
    Register("visible", MakePropertyLoader(&CSpriteBase::SetVisible, &CSpriteBase::IsVisible));
    Register("handling_type",
             MakePropertyLoader(&CSpriteBase::SetHandlingTypeText, &CSpriteBase::GetHandlingTypeText));
    Register("draw_op", MakePropertyLoader(&CSpriteBase::SetDrawOpText, &CSpriteBase::GetDrawOpText));
    Register("interpolation_filter", MakePropertyLoader(&CSpriteBase::SetInterpolationFilterText,
                                                        &CSpriteBase::GetInterpolationFilterText));
    Register("name", MakePropertyLoader(&CSpriteBase::SetName, &CSpriteBase::GetName));
}

// The stored integer is the position in each array: "alpha" is draw op 0 and "exclusion" is 13.
// Reordering an array would change what every saved value and every draw_op computed elsewhere
// means.
CSpriteBaseStringToValue::CSpriteBaseStringToValue() {
    const char* handling[] = {"alpha", "opaque", "mask", "displacement"};
    for (std::int32_t i = 0; i < 4; ++i)
        handling_types.emplace(handling[i], i);
    // "colordoge" is the stored spelling.
    const char* ops[] = {"alpha",     "add",       "sub",       "mul",     "screen",
                         "overlay",   "hardlight", "softlight", "colordoge", "colorburn",
                         "lighten",   "darken",    "diff",      "exclusion"};
    for (std::int32_t i = 0; i < 14; ++i)
        draw_ops.emplace(ops[i], i);
    interpolation_filters.emplace("nearpoint", 0);
    interpolation_filters.emplace("bilinear", 1);
}

namespace {

// The maps are keyed by text, so finding a name for a value is a linear scan. A value with no
// name, such as draw_op 20, gives the fallback.
std::string TextOf(const std::map<std::string, std::int32_t>& names, std::int32_t value, const char* fallback) {
    for (const auto& [text, v] : names)
        if (v == value)
            return text;
    return fallback;
}

// An unknown name gives 0, the first entry of each table ("alpha", or "nearpoint" for the
// filters), so an unrecognised value loads as that default instead of failing.
std::int32_t ValueOf(const std::map<std::string, std::int32_t>& names, const std::string& text) {
    auto it = names.find(text);
    return it == names.end() ? 0 : it->second;
}

struct Point64 {
    std::int64_t x;
    std::int64_t y;
};

}  // namespace

CSpriteBase::CSpriteBase(std::int32_t startFrame, const TRect& rect) : keys(startFrame, rect), id(NextSpriteId) {
    ++NextSpriteId;
}

// A given id, such as one read from a file, is kept as it is. Given 40 while the counter is 12,
// the counter becomes 41; given 5, it stays 12.
CSpriteBase::CSpriteBase(std::int32_t startFrame, const TRect& rect, std::uint32_t givenId)
    : keys(startFrame, rect), id(givenId) {
    if (givenId >= NextSpriteId)
        NextSpriteId = givenId + 1;
}

void CSpriteBase::GetPropertyNames(std::list<std::string>& names) const { SpriteBaseProperties.GetNames(names); }

bool CSpriteBase::SetProperty(const std::string& propertyName, const std::string& value) {
    return SpriteBaseProperties.Load(this, propertyName, value);
}

bool CSpriteBase::GetProperty(const std::string& propertyName, std::string& value) const {
    return SpriteBaseProperties.Save(this, propertyName, value);
}

std::string CSpriteBase::GetHandlingTypeText() const {
    return TextOf(SpriteBaseEnumNames.handling_types, handling_type, "alpha");
}
void CSpriteBase::SetHandlingTypeText(const std::string& text) {
    handling_type = ValueOf(SpriteBaseEnumNames.handling_types, text);
}
std::string CSpriteBase::GetDrawOpText() const { return TextOf(SpriteBaseEnumNames.draw_ops, draw_op, "alpha"); }
void CSpriteBase::SetDrawOpText(const std::string& text) { draw_op = ValueOf(SpriteBaseEnumNames.draw_ops, text); }
std::string CSpriteBase::GetInterpolationFilterText() const {
    return TextOf(SpriteBaseEnumNames.interpolation_filters, interpolation_filter, "nearpoint");
}
void CSpriteBase::SetInterpolationFilterText(const std::string& text) {
    interpolation_filter = ValueOf(SpriteBaseEnumNames.interpolation_filters, text);
}

// The id is left alone, so a copy keeps its own id.
void CSpriteBase::CopyBaseTo(CSpriteBase& copy) const {
    copy.keys = keys;
    copy.tag = tag;
    copy.handling_type = handling_type;
    copy.draw_op = draw_op;
    copy.interpolation_filter = interpolation_filter;
    copy.visible = visible;
    copy.lock = lock;
    copy.name = name;
}

void CSpriteBase::GetFrameRange(std::int32_t& first, std::int32_t& last) const {
    first = keys.FirstKeyFrame();
    last = keys.LastKeyFrame();
}

// A layer may leave the outputs of GetFrameRange alone (an inert reference): it then
// covers no frame, the empty range first 0, last -1.
namespace {
constexpr std::int32_t kEmptyFirst = 0;
constexpr std::int32_t kEmptyLast = -1;
}  // namespace

std::int32_t CSpriteBase::FirstFrame() const {
    std::int32_t first = kEmptyFirst, last = kEmptyLast;
    GetFrameRange(first, last);
    return first;
}

std::int32_t CSpriteBase::LastFrame() const {
    std::int32_t first = kEmptyFirst, last = kEmptyLast;
    GetFrameRange(first, last);
    return last;
}

// The difference is taken in 64 bits and then saturated. The empty range gives -1, and first
// INT32_MIN with last INT32_MAX gives INT32_MAX.
std::int32_t CSpriteBase::FrameSpan() const {
    std::int32_t first = kEmptyFirst, last = kEmptyLast;
    GetFrameRange(first, last);
    return saturate_cast<std::int32_t>(std::int64_t(last) - first);
}

// For the empty range (0, -1), every frame falls outside, so the state is always 0. Inside the
// range, kStateExists is always set and the key and visible bits are added to it.
std::int32_t CSpriteBase::GetStateAt(std::int32_t frame) const {
    std::int32_t first = kEmptyFirst, last = kEmptyLast;
    GetFrameRange(first, last);
    if (frame < first || frame > last)
        return 0;
    std::int32_t state = kStateExists;
    if (keys.HasKey(frame))
        state |= kStateKey;
    if (keys.IsVisibleAt(frame))
        state |= kStateVisible;
    return state;
}

void CSpriteBase::GetRectAt(TRect& out, std::int32_t frame) const { keys.RectAt(out, frame); }

void CSpriteBase::ShiftFrames(std::int32_t delta) { keys.ShiftKeys(delta); }

// Matches only this object's own id.
CSpriteBase* CSpriteBase::FindById(std::uint32_t wanted) { return id == wanted ? this : nullptr; }

// The result of SetProperty is ignored, so a name the table refuses does not stop the remaining
// attributes from being applied.
void CSpriteBase::ApplyAttributes(const AttributeList& attributes) {
    for (const auto& [attrName, value] : attributes)
        SetProperty(attrName, value);
}

// ---- key setters ----

namespace {

// Changes one field of the key at frame, or of a new key copied from the floor key's
// stored data (the default key data before the first key).
template <typename Change>
void EditKey(CTimeLine& keys, std::int32_t frame, Change change) {
    // An existing key is changed in place, and none of its other fields are touched.
    if (AnimationSequenceItem* key = keys.GetKey(frame)) {
        change(key->attribute);
        return;
    }
    AnimationSequenceItem item;
    keys.KeyDataAt(item.attribute, frame);
    change(item.attribute);
    // KeyDataAt fills only the attribute, so the new key's frame is set here before it is stored.
    item.frame = frame;
    keys.SetKey(frame, item);
}

}  // namespace

void CSpriteBase::SetAlphaKey(std::int32_t frame, std::int32_t blendRate) {
    // The key editors' range; a file's value reaches the key through the property table.
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.SetBlendRate(std::clamp<std::int32_t>(blendRate, 0, 255)); });
}

void CSpriteBase::SetVisibleKey(std::int32_t frame, bool value) {
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.visible = value; });
}

void CSpriteBase::SetRectKey(std::int32_t frame, const TRect& rect) {
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.rect = rect; });
}

void CSpriteBase::SetAngleKey(std::int32_t frame, double angle) {
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.SetRot(angle); });
}

// The offset is relative to the rect's centre, as SetPivotPositionKey computes it.
void CSpriteBase::SetPivotKey(std::int32_t frame, const TPoint& offset) {
    EditKey(keys, frame, [&](AnimationAttribute& a) {
        a.pivotX = offset.X;
        a.pivotY = offset.Y;
    });
}

void CSpriteBase::SetHFlipKey(std::int32_t frame, bool value) {
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.SetHFlip(value); });
}

void CSpriteBase::SetVFlipKey(std::int32_t frame, bool value) {
    EditKey(keys, frame, [&](AnimationAttribute& a) { a.SetVFlip(value); });
}

// Does nothing when a key already exists at the frame. A key added after the first key takes the
// data in effect at its frame. One added at or before the first key copies the first key's data
// rather than the default data KeyDataAt would give there.
void CSpriteBase::AddKeyFrame(std::int32_t frame) {
    if (keys.HasKey(frame))
        return;
    AnimationSequenceItem item;
    if (frame > keys.FirstKeyFrame())
        keys.KeyDataAt(item.attribute, frame);
    else
        keys.FirstKeyData(item.attribute);
    item.frame = frame;
    keys.SetKey(frame, item);
}

// The last remaining key is never deleted. A true result only says at least two keys existed,
// since DeleteKey is called whether or not the frame holds a key.
bool CSpriteBase::DeleteKeyFrame(std::int32_t frame) {
    if (keys.items.size() < 2)
        return false;
    keys.DeleteKey(frame);
    return true;
}

// ---- geometry ----

namespace {

TPoint CentreOf(const TRect& r) { return TPoint(HalfSum(r.Left, r.Right), HalfSum(r.Top, r.Bottom)); }

// The pivot position without saturation: centre plus offset can leave the 32-bit range.
Point64 PivotPosition64(const CSpriteBase& sprite, std::int32_t frame) {
    TRect r;
    sprite.GetRectAt(r, frame);
    TPoint offset;
    sprite.GetPivotAt(offset, frame);
    const TPoint c = CentreOf(r);
    // A centre x of 2,000,000,000 with an offset of 500,000,000 gives 2,500,000,000, which only
    // fits because the sum is in 64 bits.
    return {std::int64_t(c.X) + offset.X, std::int64_t(c.Y) + offset.Y};
}

// Turns p by angle (cs, sn) about pp and truncates toward zero.
TPoint TurnAbout(double px, double py, double ppx, double ppy, double cs, double sn) {
    const double dx = px - ppx;
    const double dy = py - ppy;
    return TPoint(trunc_cast<std::int32_t>(dx * cs - dy * sn + ppx), trunc_cast<std::int32_t>(dx * sn + dy * cs + ppy));
}

}  // namespace

// The 64-bit position is clamped for the caller, so 2,500,000,000 becomes 2147483647.
void CSpriteBase::GetPivotPositionAt(std::int32_t frame, TPoint& out) const {
    const Point64 p = PivotPosition64(*this, frame);
    out = TPoint(saturate_cast<std::int32_t>(p.x), saturate_cast<std::int32_t>(p.y));
}

// The offset is the position minus the rect centre, computed in 64 bits and then saturated. With
// centre (100, 50) and position (130, 40), the offset becomes (30, -10).
void CSpriteBase::SetPivotPositionKey(std::int32_t frame, const TPoint& position) {
    TRect r;
    GetRectAt(r, frame);
    const TPoint c = CentreOf(r);
    SetPivotKey(frame, TPoint(saturate_cast<std::int32_t>(std::int64_t(position.X) - c.X),
                              saturate_cast<std::int32_t>(std::int64_t(position.Y) - c.Y)));
}

// The point is turned by minus the angle about the pivot, which brings it into the unrotated rect.
// The test is half-open: Left and Top are inside, Right and Bottom are not. For a rect from 0 to
// 10 with its pivot at the centre (5, 5) and an angle of pi/2, the point (5, 0) turns back to (0,
// 5) and hits.
bool CSpriteBase::HitTest(const TPoint& point, std::int32_t frame) const {
    if (GetStateAt(frame) == 0)
        return false;
    // Kept in 64 bits: the point turned back may lie beyond the 32-bit range, and clamping
    // it there could move it into the rectangle.
    Point64 p{point.X, point.Y};
    const double a = GetAngleAt(frame);
    if (a != 0.0) {
        const Point64 c = PivotPosition64(*this, frame);
        const double dx = double(point.X - c.x);
        const double dy = double(point.Y - c.y);
        const double cs = std::cos(-a);
        const double sn = std::sin(-a);
        p.x = trunc_cast<std::int64_t>(dx * cs - dy * sn + double(c.x));
        p.y = trunc_cast<std::int64_t>(dx * sn + dy * cs + double(c.y));
    }
    TRect r;
    GetRectAt(r, frame);
    return r.Left <= p.x && p.x < r.Right && r.Top <= p.y && p.y < r.Bottom;
}

// A hit is any point within a distance of 5 of the pivot, edge included. A point 3 across and 4
// down hits at exactly 5; a point 4 across and 4 down, at about 5.66, misses.
bool CSpriteBase::HitTestPivot(const TPoint& point, std::int32_t frame) const {
    if (GetStateAt(frame) == 0)
        return false;
    const Point64 c = PivotPosition64(*this, frame);
    const double dx = double(point.X - c.x);
    const double dy = double(point.Y - c.y);
    return std::sqrt(dx * dx + dy * dy) <= 5.0;
}

void CSpriteBase::GetRotatedCenterAt(std::int32_t frame, TPoint& out) const {
    TPoint axis;
    GetRotatedCenterAndAxisAt(frame, out, axis);
}

// The axis is the point one unit right of the centre, turned the same way as the centre. Axis
// minus centre therefore gives the direction of the sprite's rotated x-axis. At angle 0 both
// points are returned unturned.
void CSpriteBase::GetRotatedCenterAndAxisAt(std::int32_t frame, TPoint& centre, TPoint& axis) const {
    TRect r;
    GetRectAt(r, frame);
    const TPoint c = CentreOf(r);
    const double a = GetAngleAt(frame);
    if (a == 0.0) {
        centre = c;
        axis = TPoint(saturate_cast<std::int32_t>(std::int64_t(c.X) + 1), c.Y);
        return;
    }
    TPoint offset;
    GetPivotAt(offset, frame);
    const double ppx = double(c.X) + offset.X;
    const double ppy = double(c.Y) + offset.Y;
    const double cs = std::cos(a);
    const double sn = std::sin(a);
    centre = TurnAbout(double(c.X), double(c.Y), ppx, ppy, cs, sn);
    axis = TurnAbout(double(c.X) + 1.0, double(c.Y), ppx, ppy, cs, sn);
}

// The angle added is the one between pivot-to-press and pivot-to-current, found as atan2(cross,
// dot). A press 10 right of the pivot and a current 10 below it give cross 100 and dot 0, which is
// pi/2. The sum is snapped before it is stored as a key. A current point on the pivot returns
// early because its direction is undefined.
void CSpriteBase::RotateByDrag(std::int32_t frame, const TPoint& press, const TPoint& current, double snapStep) {
    const Point64 pp = PivotPosition64(*this, frame);
    if (current == press || (current.X == pp.x && current.Y == pp.y))
        return;
    const __int128 ax = press.X - pp.x, ay = press.Y - pp.y;
    const __int128 bx = current.X - pp.x, by = current.Y - pp.y;
    // Differences reach 2^33, so the products need more than 64 bits.
    const double cross = double(ax * by - ay * bx);
    const double dot = double(ax * bx + ay * by);
    const double angle = GetAngleAt(frame) + std::atan2(cross, dot);
    SetAngleKey(frame, SnapToStep(angle, snapStep));
}

// Rounds the magnitude to the nearest multiple of step, with a tie going down, and then puts the
// sign back. With step 5: 8 gives 10, 7.5 gives 5, and -7 gives -5. A step of 0 leaves the value
// as it is.
double SnapToStep(double value, double step) {
    if (step == 0.0)
        return value;
    const double magnitude = std::fabs(value);
    double q = std::floor(magnitude / step);
    const double r = std::fmod(magnitude, step);
    if (step - r < r)
        q += 1.0;
    return std::copysign(q * step, value);
}
