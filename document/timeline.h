// Key frames of one layer and their values at any frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

class CSAMLWrite;

// The data of one key, copied field by field.
struct AnimationAttribute {
    TRect rect;
    std::int32_t blend_rate = 255;
    bool visible = true;
    double rot = 0.0;
    std::int32_t pivotX = 0;
    std::int32_t pivotY = 0;
    std::uint8_t flip = 0;  // bit 0 hflip, bit 1 vflip

    AnimationAttribute() = default;
    AnimationAttribute(const TRect& r, std::int32_t blendRate, bool isVisible)
        : rect(r), blend_rate(blendRate), visible(isVisible) {}
    AnimationAttribute(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, std::int32_t blendRate, bool isVisible)
        : rect(left, top, right, bottom), blend_rate(blendRate), visible(isVisible) {}

    // What the look-ups give where no key applies: (0, 0, 100, 100), 255, visible.
    static AnimationAttribute DefaultKeyData() { return AnimationAttribute(0, 0, 100, 100, 255, true); }

    // Accessors of the property table by name.
    bool GetVisible() const { return visible; }
    void SetVisible(bool v) { visible = v; }
    std::int32_t GetBlendRate() const { return blend_rate; }
    void SetBlendRate(std::int32_t v);  // kept as given; drawing caps it to 0..255
    std::int32_t GetX() const { return rect.Left; }
    void SetX(std::int32_t v);  // keeps the width
    std::int32_t GetY() const { return rect.Top; }
    void SetY(std::int32_t v);  // keeps the height
    std::int32_t GetWidth() const;
    void SetWidth(std::int32_t v);  // keeps the left edge
    std::int32_t GetHeight() const;
    void SetHeight(std::int32_t v);  // keeps the top edge
    std::int32_t GetPivotX() const { return pivotX; }
    void SetPivotX(std::int32_t v) { pivotX = v; }
    std::int32_t GetPivotY() const { return pivotY; }
    void SetPivotY(std::int32_t v) { pivotY = v; }
    double GetRot() const { return rot; }
    void SetRot(double v);  // a value that is not finite becomes 0
    bool GetHFlip() const { return (flip & 1) != 0; }
    void SetHFlip(bool v) { flip = v ? std::uint8_t(flip | 1) : std::uint8_t(flip & ~1); }
    bool GetVFlip() const { return (flip & 2) != 0; }
    void SetVFlip(bool v) { flip = v ? std::uint8_t(flip | 2) : std::uint8_t(flip & ~2); }

    friend bool operator==(const AnimationAttribute&, const AnimationAttribute&) = default;
};

// One key frame.
struct AnimationSequenceItem {
    std::int32_t frame = 0;
    AnimationAttribute attribute{TRect(0, 0, 0, 0), 255, true};

    AnimationSequenceItem() = default;
    AnimationSequenceItem(std::int32_t f, const TRect& rect) : frame(f), attribute(rect, 255, true) {}

    std::int32_t GetFrame() const { return frame; }
    void SetFrame(std::int32_t v) { frame = v; }

    friend bool operator==(const AnimationSequenceItem&, const AnimationSequenceItem&) = default;
};

// The keys of one layer, sorted by frame, one per frame; the model never leaves it empty.
class CTimeLine {
public:
    using Items = std::vector<AnimationSequenceItem>;
    using iterator = Items::iterator;
    using const_iterator = Items::const_iterator;

    Items items;

    CTimeLine(std::int32_t frame, const TRect& rect);

    // Last key with frame <= f; end before the first key.
    const_iterator FloorKey(std::int32_t frame) const;
    iterator FloorKey(std::int32_t frame);
    const AnimationSequenceItem* GetFloorKey(std::int32_t frame) const;
    // First key with frame > f, or end: where a new key goes.
    const_iterator UpperKey(std::int32_t frame) const;
    iterator UpperKey(std::int32_t frame);
    const_iterator FindKey(std::int32_t frame) const;
    iterator FindKey(std::int32_t frame);
    const AnimationSequenceItem* GetKey(std::int32_t frame) const;
    AnimationSequenceItem* GetKey(std::int32_t frame);
    bool HasKey(std::int32_t frame) const { return GetKey(frame) != nullptr; }

    void KeyDataAt(AnimationAttribute& out, std::int32_t frame) const;
    void FirstKeyData(AnimationAttribute& out) const;
    void SurroundingKeys(std::int32_t frame, const AnimationSequenceItem*& prev,
                         const AnimationSequenceItem*& next) const;

    bool IsVisibleAt(std::int32_t frame) const;
    bool IsHFlipAt(std::int32_t frame) const;
    bool IsVFlipAt(std::int32_t frame) const;

    // The stored key always lands at frame, whatever key.frame says.
    void SetKey(std::int32_t frame, const AnimationSequenceItem& key);
    bool DeleteKey(std::int32_t frame);

    std::int32_t FirstKeyFrame() const { return items.empty() ? -1 : items.front().frame; }
    std::int32_t LastKeyFrame() const { return items.empty() ? -1 : items.back().frame; }
    // The shift is limited so that every key stays within the frame range.
    void ShiftKeys(std::int32_t delta);

    // Interpolated values (empty values outside the key range).
    void RectAt(TRect& out, std::int32_t frame) const;
    std::int32_t AlphaAt(std::int32_t frame) const;
    double AngleAt(std::int32_t frame) const;
    void PivotAt(TPoint& out, std::int32_t frame) const;

    void WriteXml(CSAMLWrite& writer) const;
};

// Linear interpolation with truncation toward zero; wide intermediates so that no
// coordinate or frame difference overflows.
std::int32_t InterpolateInt(std::int32_t prevValue, std::int32_t nextValue, std::int32_t prevFrame,
                            std::int32_t nextFrame, std::int32_t frame);
