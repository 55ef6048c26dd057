/*
 * Keeps a layer's keys sorted by frame and derives each frame's values from them. Visibility,
 * flips and whole attribute sets hold from the last key at or before the frame. Rect, alpha, pivot
 * and angle come from a key on the frame or are interpolated linearly between the keys around it,
 * and they are zero before the first key and after the last. The look-ups are binary searches, so
 * items must stay sorted with one key per frame, which SetKey and ShiftKeys preserve.
 */
#include "document/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/narrowing.h"

void AnimationAttribute::SetBlendRate(std::int32_t v) { blend_rate = v; }

void AnimationAttribute::SetX(std::int32_t v) {
    // Width is read before Left changes, so the rect moves without resizing: Left 10, Right 30 and
    // SetX(50) give 50..70.
    rect.Right = saturate_cast<std::int32_t>(std::int64_t(v) + rect.Width());
    rect.Left = v;
}

void AnimationAttribute::SetY(std::int32_t v) {
    rect.Bottom = saturate_cast<std::int32_t>(std::int64_t(v) + rect.Height());
    rect.Top = v;
}

std::int32_t AnimationAttribute::GetWidth() const { return saturate_cast<std::int32_t>(rect.Width()); }
std::int32_t AnimationAttribute::GetHeight() const { return saturate_cast<std::int32_t>(rect.Height()); }

void AnimationAttribute::SetWidth(std::int32_t v) {
    // Left stays put; only Right moves.
    rect.Right = saturate_cast<std::int32_t>(std::int64_t(rect.Left) + v);
}
void AnimationAttribute::SetHeight(std::int32_t v) {
    rect.Bottom = saturate_cast<std::int32_t>(std::int64_t(rect.Top) + v);
}

// NaN and infinities become 0.
void AnimationAttribute::SetRot(double v) { rot = std::isfinite(v) ? v : 0.0; }

namespace {

// FrameLess serves upper_bound and KeyLess serves lower_bound, which pass frame and key in
// opposite order.
bool FrameLess(std::int32_t f, const AnimationSequenceItem& key) { return f < key.frame; }
bool KeyLess(const AnimationSequenceItem& key, std::int32_t f) { return key.frame < f; }

template <typename It>
It FloorOf(It first, It last, std::int32_t frame) {
    // Example: keys 0, 10, 20 and frame 15. upper_bound finds 20, and its predecessor 10 is the
    // floor. For frame -5, upper_bound finds the first key, so there is no floor and last is
    // returned.
    It upper = std::upper_bound(first, last, frame, FrameLess);
    return upper == first ? last : std::prev(upper);
}

template <typename It>
It FindOf(It first, It last, std::int32_t frame) {
    It it = std::lower_bound(first, last, frame, KeyLess);
    // Returns only a key exactly on the frame, otherwise last.
    return (it != last && it->frame == frame) ? it : last;
}

}  // namespace

std::int32_t InterpolateInt(std::int32_t prevValue, std::int32_t nextValue, std::int32_t prevFrame,
                            std::int32_t nextFrame, std::int32_t frame) {
    // Both differences reach 2^32, so their product needs more than 64 bits.
    const __int128 diff = __int128(nextValue) - prevValue;
    const __int128 span = __int128(nextFrame) - prevFrame;
    // Equal frames give the first value instead of dividing by zero.
    if (span == 0)
        return prevValue;
    // Truncates toward zero: 0 to 100 over frames 0..3 gives 33 at frame 1, and 100 to 0 gives 67.
    const __int128 step = diff * (__int128(frame) - prevFrame) / span;
    return saturate_cast<std::int32_t>(std::int64_t(__int128(prevValue) + step));
}

// Starts with one key, so a new timeline has a value at its first frame.
CTimeLine::CTimeLine(std::int32_t frame, const TRect& rect) { items.emplace_back(frame, rect); }

CTimeLine::const_iterator CTimeLine::FloorKey(std::int32_t frame) const {
    return FloorOf(items.begin(), items.end(), frame);
}
CTimeLine::iterator CTimeLine::FloorKey(std::int32_t frame) { return FloorOf(items.begin(), items.end(), frame); }

const AnimationSequenceItem* CTimeLine::GetFloorKey(std::int32_t frame) const {
    auto it = FloorKey(frame);
    return it == items.end() ? nullptr : &*it;
}

CTimeLine::const_iterator CTimeLine::UpperKey(std::int32_t frame) const {
    return std::upper_bound(items.begin(), items.end(), frame, FrameLess);
}
CTimeLine::iterator CTimeLine::UpperKey(std::int32_t frame) {
    return std::upper_bound(items.begin(), items.end(), frame, FrameLess);
}

CTimeLine::const_iterator CTimeLine::FindKey(std::int32_t frame) const {
    return FindOf(items.begin(), items.end(), frame);
}
CTimeLine::iterator CTimeLine::FindKey(std::int32_t frame) { return FindOf(items.begin(), items.end(), frame); }

const AnimationSequenceItem* CTimeLine::GetKey(std::int32_t frame) const {
    auto it = FindKey(frame);
    return it == items.end() ? nullptr : &*it;
}
AnimationSequenceItem* CTimeLine::GetKey(std::int32_t frame) {
    auto it = FindKey(frame);
    return it == items.end() ? nullptr : &*it;
}

void CTimeLine::KeyDataAt(AnimationAttribute& out, std::int32_t frame) const {
    const AnimationSequenceItem* key = GetFloorKey(frame);
    // Returns the floor key's attributes as stored, not interpolated; defaults apply before the
    // first key.
    out = key ? key->attribute : AnimationAttribute::DefaultKeyData();
}

void CTimeLine::FirstKeyData(AnimationAttribute& out) const {
    out = items.empty() ? AnimationAttribute::DefaultKeyData() : items.front().attribute;
}

void CTimeLine::SurroundingKeys(std::int32_t frame, const AnimationSequenceItem*& prev,
                                const AnimationSequenceItem*& next) const {
    prev = nullptr;
    next = nullptr;
    // At a frame exactly on a key, prev is that key; callers that interpolate check GetKey first.
    auto it = FloorKey(frame);
    if (it == items.end())
        return;
    prev = &*it;
    ++it;
    if (it != items.end())
        next = &*it;
}

bool CTimeLine::IsVisibleAt(std::int32_t frame) const {
    const AnimationSequenceItem* key = GetFloorKey(frame);
    // Held from the floor key and never interpolated; false before the first key. Bit 1 of flip is
    // horizontal and bit 2 is vertical.
    return key && key->attribute.visible;
}

bool CTimeLine::IsHFlipAt(std::int32_t frame) const {
    const AnimationSequenceItem* key = GetFloorKey(frame);
    return key && (key->attribute.flip & 1) != 0;
}

bool CTimeLine::IsVFlipAt(std::int32_t frame) const {
    const AnimationSequenceItem* key = GetFloorKey(frame);
    return key && (key->attribute.flip & 2) != 0;
}

void CTimeLine::SetKey(std::int32_t frame, const AnimationSequenceItem& key) {
    // An existing key keeps its place and frame; only its attributes change.
    if (AnimationSequenceItem* existing = GetKey(frame)) {
        existing->attribute = key.attribute;
        return;
    }
    // Inserted under the frame asked for, so the order holds whatever key.frame says.
    auto it = items.insert(UpperKey(frame), key);
    // Example: with keys 0 and 10, SetKey(5, ...) inserts before 10 and stamps frame 5.
    it->frame = frame;
}

bool CTimeLine::DeleteKey(std::int32_t frame) {
    // Returns false when no key sits on the frame.
    auto it = FindKey(frame);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

void CTimeLine::ShiftKeys(std::int32_t delta) {
    if (items.empty())
        return;
    const std::int64_t lo = std::int64_t(std::numeric_limits<std::int32_t>::min()) - items.front().frame;
    const std::int64_t hi = std::int64_t(std::numeric_limits<std::int32_t>::max()) - items.back().frame;
    // Clamped so the first and last keys stay within 32 bits. Every key moves by the same amount,
    // which keeps their order and gaps. Example: a last key at 2147483640 and delta 100 move every
    // key by 7.
    const std::int64_t d = std::clamp<std::int64_t>(delta, lo, hi);
    for (auto& key : items)
        key.frame = std::int32_t(key.frame + d);
}

void CTimeLine::RectAt(TRect& out, std::int32_t frame) const {
    // A key on the frame wins. Otherwise each edge is interpolated on its own, and a zero rect is
    // returned outside the keys.
    if (const AnimationSequenceItem* key = GetKey(frame)) {
        out = key->attribute.rect;
        return;
    }
    const AnimationSequenceItem* prev;
    const AnimationSequenceItem* next;
    SurroundingKeys(frame, prev, next);
    if (!prev || !next) {
        out = TRect(0, 0, 0, 0);
        return;
    }
    const TRect& a = prev->attribute.rect;
    const TRect& b = next->attribute.rect;
    out.Left = InterpolateInt(a.Left, b.Left, prev->frame, next->frame, frame);
    out.Top = InterpolateInt(a.Top, b.Top, prev->frame, next->frame, frame);
    out.Right = InterpolateInt(a.Right, b.Right, prev->frame, next->frame, frame);
    out.Bottom = InterpolateInt(a.Bottom, b.Bottom, prev->frame, next->frame, frame);
}

std::int32_t CTimeLine::AlphaAt(std::int32_t frame) const {
    if (const AnimationSequenceItem* key = GetKey(frame))
        return key->attribute.blend_rate;
    const AnimationSequenceItem* prev;
    const AnimationSequenceItem* next;
    SurroundingKeys(frame, prev, next);
    // Same scheme as RectAt: 0 before the first key and after the last.
    if (!prev || !next)
        return 0;
    return InterpolateInt(prev->attribute.blend_rate, next->attribute.blend_rate, prev->frame, next->frame,
                          frame);
}

double CTimeLine::AngleAt(std::int32_t frame) const {
    if (const AnimationSequenceItem* key = GetKey(frame))
        return key->attribute.rot;
    const AnimationSequenceItem* prev;
    const AnimationSequenceItem* next;
    SurroundingKeys(frame, prev, next);
    if (!prev || !next)
        return 0.0;
    const double done = double(std::int64_t(frame) - prev->frame);
    const double span = double(std::int64_t(next->frame) - prev->frame);
    // Computed in doubles without rounding: rot 0 at frame 0 and rot 1 at frame 4 give 0.25 at
    // frame 1. The frame differences are taken in 64 bits first.
    return prev->attribute.rot + (done * (next->attribute.rot - prev->attribute.rot)) / span;
}

void CTimeLine::PivotAt(TPoint& out, std::int32_t frame) const {
    if (const AnimationSequenceItem* key = GetKey(frame)) {
        out = TPoint(key->attribute.pivotX, key->attribute.pivotY);
        return;
    }
    const AnimationSequenceItem* prev;
    const AnimationSequenceItem* next;
    SurroundingKeys(frame, prev, next);
    // A zero pivot is returned outside the keys, as for the rect.
    if (!prev || !next) {
        out = TPoint(0, 0);
        return;
    }
    out.X = InterpolateInt(prev->attribute.pivotX, next->attribute.pivotX, prev->frame, next->frame, frame);
    out.Y = InterpolateInt(prev->attribute.pivotY, next->attribute.pivotY, prev->frame, next->frame, frame);
}
