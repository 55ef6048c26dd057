// One animation of the document: a group of layers with a name, a scene flag and frame markers.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "document/sprite_group.h"

// A type text and a value text attached to one frame.
struct FrameMarker {
    std::string type;
    std::string value;  // written to the project file as "name"
    std::int32_t frame = 0;

    FrameMarker(const std::string& markerType, const std::string& markerValue, std::int32_t markerFrame)
        : type(markerType), value(markerValue), frame(markerFrame) {}

    void WriteXml(CSAMLWrite& writer) const;

    friend bool operator==(const FrameMarker&, const FrameMarker&) = default;
};

class CSpriteAnimation : public CSpriteGroup {
public:
    std::string animation_name;  // unique within the animation list; the sprite name stays empty
    bool scene;
    std::vector<FrameMarker> markers;  // ascending by frame, at most one per frame

    CSpriteAnimation(const std::string& name, const TRect& screen, bool isScene);
    CSpriteAnimation(const std::string& name, const TRect& screen, bool isScene, std::uint32_t givenId);
    ~CSpriteAnimation() override;

    std::unique_ptr<CSpriteBase> Clone() const override;
    void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                RenderState state) const override;
    void DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                        std::uint8_t flips) const override;
    void GetFrameRange(std::int32_t& first, std::int32_t& last) const override;
    std::int32_t GetStateAt(std::int32_t frame) const override;
    std::int32_t GetKind() const override { return kSpriteAnimation; }
    void PurgeMissingCells() override;
    void WriteXml(CSAMLWrite& writer) const override;

    // The topmost layer hit at frame with its position; null and -1 when none.
    CSpriteBase* HitTestChildren(const TPoint& point, std::int32_t frame, std::int32_t& position) const;
    CSpriteBase* HitTestChildren(const TPoint& point, std::int32_t frame) const;
    // One text per layer, bottom to top, for the time line's name column.
    void DescribeLayersAtFrame(std::list<std::string>& out, std::int32_t frame) const;

    // Gives the target this name and scene flag and copies of the markers.
    void CopyTo(CSpriteAnimation* target) const;

    bool HasMarkerAt(std::int32_t frame) const;
    // Replaces the texts of the marker on frame, or inserts one in frame order.
    void SetMarker(const std::string& type, const std::string& value, std::int32_t frame);
    // False, outputs untouched, when no marker lies on frame.
    bool GetMarker(std::string& type, std::string& value, std::int32_t frame) const;
    void RemoveMarker(std::int32_t frame);

    const std::string& GetAnimationName() const { return animation_name; }

    // A handle that reads null once this animation has been destroyed: references hold
    // their target through it, so a removed animation never leaves them dangling.
    using Link = std::shared_ptr<CSpriteAnimation* const>;
    Link GetLink() const { return link_; }

private:
    std::shared_ptr<CSpriteAnimation*> link_;
};
