// The abstract layer: key frames, id, settings, flags and name, and the virtual interface
// through which every kind of layer is treated alike.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "document/attribute_list.h"
#include "document/render_state.h"
#include "document/timeline.h"
#include "imagelib/image.h"
#include "imagelib/properties.h"
#include "platform/types.h"

class TCanvas;
class CSAMLWrite;

// Codes answered by CSpriteBase::GetKind.
enum SpriteKind : std::int32_t {
    kSpriteBase = 0,  // the abstract base; no object reports it
    kSpriteGroup = 1,
    kSpriteImageCell = 2,
    kSpriteAnimation = 3,
    kSpriteRefAnim = 4,
    kSpriteColoredPolygon = 5,
};

// State bits of CSpriteBase::GetStateAt.
enum SpriteStateBits : std::int32_t {
    kStateExists = 1,
    kStateVisible = 2,
    kStateKey = 4,
};

// One counter numbers sprites and animations alike.
extern std::uint32_t NextSpriteId;

class CSpriteBase : public quill::IPropertiesAccessBase {
public:
    CTimeLine keys;
    std::uint32_t id;
    std::int32_t tag = 0;
    std::int32_t handling_type = 0;
    std::int32_t draw_op = 0;
    std::int32_t interpolation_filter = 0;
    bool visible = true;
    bool lock = false;
    std::string name;

    // A fresh id from NextSpriteId.
    CSpriteBase(std::int32_t startFrame, const TRect& rect);
    // Re-creates an object under a known id and raises the counter past it.
    CSpriteBase(std::int32_t startFrame, const TRect& rect, std::uint32_t givenId);
    CSpriteBase(const CSpriteBase&) = delete;
    CSpriteBase& operator=(const CSpriteBase&) = delete;
    ~CSpriteBase() override = default;

    // Property access by name.
    void GetPropertyNames(std::list<std::string>& names) const override;
    bool SetProperty(const std::string& propertyName, const std::string& value) override;
    bool GetProperty(const std::string& propertyName, std::string& value) const override;

    // A new object of the same kind with a fresh id and a copy of everything else.
    virtual std::unique_ptr<CSpriteBase> Clone() const = 0;
    virtual void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                        RenderState state) const = 0;

    // Overlay drawing (editing feedback on the overlay canvas).
    virtual void DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                                std::uint8_t flips) const;
    virtual void DrawPivotMark(TCanvas* canvas, const TPoint& origin, std::int32_t frame,
                               std::int32_t zoom) const;
    virtual void DrawRotationGuide(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                                   const TPoint& press, const TPoint& current, double snapStep) const;
    virtual void DrawOutline(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom) const;
    virtual void DrawRectOutline(TCanvas* canvas, const TRect& rect, const TPoint& origin, std::int32_t frame,
                                 std::int32_t zoom) const;
    virtual void DrawPivotMoveOutline(TCanvas* canvas, const TPoint& origin, const TPoint& pivotDelta,
                                      std::int32_t frame, std::int32_t zoom) const;

    virtual void GetFrameRange(std::int32_t& first, std::int32_t& last) const;
    virtual std::int32_t FirstFrame() const;
    virtual std::int32_t LastFrame() const;
    virtual std::int32_t FrameSpan() const;
    virtual std::int32_t GetStateAt(std::int32_t frame) const;
    virtual bool HitTest(const TPoint& point, std::int32_t frame) const;
    virtual bool HitTestPivot(const TPoint& point, std::int32_t frame) const;
    virtual std::int32_t GetKind() const { return kSpriteBase; }
    virtual void GetRectAt(TRect& out, std::int32_t frame) const;
    virtual void SetRectKey(std::int32_t frame, const TRect& rect);
    virtual bool IsVisible() const { return visible; }
    virtual void SetVisible(bool value) { visible = value; }
    virtual void ShiftFrames(std::int32_t delta);
    virtual CSpriteBase* FindById(std::uint32_t wanted);
    virtual bool IsLeaf() const { return false; }
    virtual void WriteXml(CSAMLWrite& writer) const;
    virtual void CollectAttributes(AttributeList& attributes) const;
    virtual void ApplyAttributes(const AttributeList& attributes);

    // Shared by the outline operations.
    void DrawOutlineAtAngle(TCanvas* canvas, const TPoint& origin, const TPoint& pivotDelta, std::int32_t frame,
                            std::int32_t zoom, double angle) const;
    void DrawRectAtAngle(TCanvas* canvas, const TRect& rect, const TPoint& origin, const TPoint& pivotDelta,
                         std::int32_t frame, std::int32_t zoom, double angle) const;

    // Values at a frame (empty outside the key range).
    std::int32_t GetAlphaAt(std::int32_t frame) const { return keys.AlphaAt(frame); }
    double GetAngleAt(std::int32_t frame) const { return keys.AngleAt(frame); }
    void GetPivotAt(TPoint& out, std::int32_t frame) const { keys.PivotAt(out, frame); }

    // Key setters: change the key at frame, or create it from the floor key's data.
    void SetAlphaKey(std::int32_t frame, std::int32_t blendRate);  // clamped to 0..255
    void SetVisibleKey(std::int32_t frame, bool value);
    void SetAngleKey(std::int32_t frame, double angle);  // a value that is not finite becomes 0
    void SetPivotKey(std::int32_t frame, const TPoint& offset);
    void SetHFlipKey(std::int32_t frame, bool value);
    void SetVFlipKey(std::int32_t frame, bool value);
    void AddKeyFrame(std::int32_t frame);
    bool DeleteKeyFrame(std::int32_t frame);

    // Geometry in animation coordinates.
    void GetPivotPositionAt(std::int32_t frame, TPoint& out) const;
    void SetPivotPositionKey(std::int32_t frame, const TPoint& position);
    void GetRotatedCenterAt(std::int32_t frame, TPoint& out) const;
    void GetRotatedCenterAndAxisAt(std::int32_t frame, TPoint& centre, TPoint& axis) const;
    bool IsRotatedAt(std::int32_t frame) const { return GetAngleAt(frame) != 0.0; }
    void RotateByDrag(std::int32_t frame, const TPoint& press, const TPoint& current, double snapStep);

    std::int32_t GetTag() const { return tag; }
    void SetTag(std::int32_t value) { tag = value; }
    bool GetLock() const { return lock; }
    void SetLock(bool value) { lock = value; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& value) { name = value; }
    std::string GetHandlingTypeText() const;
    void SetHandlingTypeText(const std::string& text);
    std::string GetDrawOpText() const;
    void SetDrawOpText(const std::string& text);
    std::string GetInterpolationFilterText() const;
    void SetInterpolationFilterText(const std::string& text);

protected:
    // Copies what a clone keeps besides the kind's own data: keys, tag, name, the three
    // settings and both flags. Only the id stays the copy's own.
    void CopyBaseTo(CSpriteBase& copy) const;
};

// The multiple of step nearest to value, halves toward zero; step 0 leaves value unchanged.
double SnapToStep(double value, double step);

// The sprite properties by name.
class CSpriteBasePropertiesAccessor : public quill::CPropertiesAccessor {
public:
    CSpriteBasePropertiesAccessor();
};

// The texts of the three rendering settings.
class CSpriteBaseStringToValue {
public:
    std::map<std::string, std::int32_t> handling_types;
    std::map<std::string, std::int32_t> draw_ops;
    std::map<std::string, std::int32_t> interpolation_filters;

    CSpriteBaseStringToValue();
};

extern const CSpriteBasePropertiesAccessor SpriteBaseProperties;
extern const CSpriteBaseStringToValue SpriteBaseEnumNames;
