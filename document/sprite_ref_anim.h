// A layer that shows another animation, shifted in time and place.
#pragma once

#include <cstdint>
#include <memory>

#include "document/animation.h"

class CSpriteRefAnim : public CSpriteAnimation {
public:
    std::int32_t offset_frame;  // the frame at which the target's frame 0 shows
    TPoint offset;              // where the target's origin lands

    CSpriteRefAnim(CSpriteAnimation* target, std::int32_t offsetFrame, const TPoint& offsetPoint);
    CSpriteRefAnim(CSpriteAnimation* target, std::int32_t offsetFrame, const TPoint& offsetPoint,
                   std::uint32_t givenId);

    std::unique_ptr<CSpriteBase> Clone() const override;
    void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                RenderState state) const override;
    void DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                        std::uint8_t flips) const override;
    void GetFrameRange(std::int32_t& first, std::int32_t& last) const override;
    std::int32_t GetStateAt(std::int32_t frame) const override;
    bool HitTest(const TPoint& point, std::int32_t frame) const override;
    std::int32_t GetKind() const override { return kSpriteRefAnim; }
    void GetRectAt(TRect& out, std::int32_t frame) const override;
    void SetRectKey(std::int32_t frame, const TRect& rect) override;
    void ShiftFrames(std::int32_t delta) override;
    CSpriteBase* FindById(std::uint32_t wanted) override;
    void PurgeMissingCells() override {}
    void WriteXml(CSAMLWrite& writer) const override;

    // The target while it lives; null once it has been destroyed.
    CSpriteAnimation* GetTarget() const { return target_ ? *target_ : nullptr; }
    // The target when the reference may show it: alive, not a scene, and not showing
    // itself again through references. Null makes the reference inert.
    const CSpriteAnimation* ShownTarget() const;

private:
    CSpriteAnimation::Link target_;
};
