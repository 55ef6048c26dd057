// A layer that owns an ordered list of child layers; every animation is one.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/sprite_base.h"

class CImageCell;
class CSpriteImageCell;
class CSpriteGroup;

// (parent group, image-cell layer) pairs in tree order.
using CellUserList = std::list<std::pair<const CSpriteGroup*, const CSpriteImageCell*>>;

class CSpriteGroup : public CSpriteBase {
public:
    // Position 0 is the bottom layer (drawn first); the back is the top layer. Other parts
    // append a new top layer by pushing onto the back directly.
    std::vector<std::unique_ptr<CSpriteBase>> children;
    TRect rect;  // for an animation, its screen rectangle (0, 0, width, height)

    CSpriteGroup(std::int32_t startFrame, const TRect& groupRect);
    CSpriteGroup(std::int32_t startFrame, const TRect& groupRect, std::uint32_t givenId);
    ~CSpriteGroup() override;

    std::unique_ptr<CSpriteBase> Clone() const override;
    // A bare group draws nothing itself.
    void Render(quill::image32& target, const TPoint& origin, std::int32_t frame,
                RenderState state) const override;
    void DrawFocusFrame(TCanvas* canvas, const TPoint& origin, std::int32_t frame, std::int32_t zoom,
                        std::uint8_t flips) const override;
    bool HitTest(const TPoint& point, std::int32_t frame) const override;
    std::int32_t GetKind() const override { return kSpriteGroup; }
    CSpriteBase* FindById(std::uint32_t wanted) override;
    void WriteXml(CSAMLWrite& writer) const override;

    virtual void DescribeChildren(std::list<std::string>& out) const;
    virtual void PurgeMissingCells();
    virtual void CollectCellUsers(const CImageCell* texture, std::int32_t cell, CellUserList& out) const;
    virtual bool UsesCell(const CImageCell* texture, std::int32_t cell) const;
    virtual bool UsesTexture(const CImageCell* texture) const;

    std::int32_t Count() const { return std::int32_t(children.size()); }
    // Null for a position outside 0 .. count - 1.
    CSpriteBase* ChildAt(std::int32_t position) const;
    // -1 when the sprite is not a direct child.
    std::int32_t IndexOfChild(const CSpriteBase* sprite) const;
    // Inserts in front of the child at position and takes the sprite. A position outside
    // 0 .. count - 1 (it cannot append) or a null sprite answers false and leaves the
    // sprite with the caller.
    bool InsertChild(std::int32_t position, std::unique_ptr<CSpriteBase>& sprite);
    void DeleteChildAt(std::int32_t position);
    // Deletes the sprite only when it is a direct child.
    void RemoveChild(CSpriteBase* sprite);
    // Moves the child at from in front of the child at to (appends when to is past the
    // end) and answers its new position; an out-of-range from, or a negative to, moves
    // nothing and answers from.
    std::int32_t MoveChild(std::int32_t to, std::int32_t from);
    void DeleteAllChildren();
    // The union of the children's frame-0 rectangles, mirrored by the group's flips at frame.
    void ChildrenBounds(TRect& out, std::int32_t frame) const;
    // Appends a clone of every child to the target and gives it this rect.
    void CopyChildrenTo(CSpriteGroup* target) const;

    // Bit 0 when the key-level hflip holds at frame, bit 1 for vflip.
    std::uint8_t FlipsAt(std::int32_t frame) const;
    // The centre of the own rectangle at frame, halves truncated toward zero.
    TPoint CentreAt(std::int32_t frame) const;
};
