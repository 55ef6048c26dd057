// What a drag inside the window carries: a texture cell, a shape or an animation of the
// list. Each holds one number; the canvas tells them apart by their class names. Qt
// carries them as a private MIME type, accepted only from this process.
#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QDrag;
class QMimeData;

class CDragObject {
public:
    explicit CDragObject(std::int32_t value) : Value(value) {}
    virtual ~CDragObject() = default;
    virtual const char* ClassName() const = 0;

    const std::int32_t Value;
};

// Value: the global cell number.
class CMediaDragObject final : public CDragObject {
public:
    using CDragObject::CDragObject;
    const char* ClassName() const override { return "CMediaDragObject"; }
};

// Value: the shape number; 0 is the coloured polygon, the only shape.
class CShapeSpriteDragObject final : public CDragObject {
public:
    using CDragObject::CDragObject;
    const char* ClassName() const override { return "CShapeSpriteDragObject"; }
};

// Value: the animation's position in the animation list.
class CAnimationSpriteDragObject final : public CDragObject {
public:
    using CDragObject::CDragObject;
    const char* ClassName() const override { return "CAnimationSpriteDragObject"; }
};

extern const char* const kDragObjectMimeType;

// A new MIME record holding the object's class name and value.
QMimeData* EncodeDragObject(const CDragObject& object);
// The object a MIME record holds; null for anything else or a malformed record.
std::unique_ptr<CDragObject> DecodeDragObject(const QMimeData* data);

// Every drag the window starts runs here to its end, and answers the action taken: through
// the platform's drag loop, or through a loop put in its place (tests play the rest of the
// user's gesture with one).
Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions actions);
// Whether a drop carries the data of the drag that RunDrag is running.
bool IsRunningDragData(const QMimeData* data);
using TDragLoop = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)>;
// An empty loop puts the platform's back.
void SetDragLoop(TDragLoop loop);
