/*
 * Carries drag objects between widgets as a private MIME format, the class name and an integer
 * value separated by one space, and decodes only three known class names back into objects. Drags
 * run through QDrag::exec unless a replacement loop was set with SetDragLoop. While a drag runs,
 * its MIME data is recorded so IsRunningDragData can tell whether a drop carries that drag's data.
 */
#include "editor/drag_objects.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>

#include <charconv>

const char* const kDragObjectMimeType = "application/x-quillet-drag-object";

namespace {

TDragLoop& DragLoop() {
    // The loop is a function-local static and stays empty until SetDragLoop is called.
    static TDragLoop loop;
    return loop;
}

const QMimeData* running_drag_data = nullptr;

}  // namespace

Qt::DropAction RunDrag(QDrag& drag, Qt::DropActions actions) {
    // Running saves the previous MIME data and restores it on every exit, so nested drags unwind
    // correctly.
    struct Running {
        const QMimeData* outer = running_drag_data;
        explicit Running(const QMimeData* data) { running_drag_data = data; }
        ~Running() { running_drag_data = outer; }
    } running(drag.mimeData());
    if (!DragLoop())
        return drag.exec(actions);
    const Qt::DropAction action = DragLoop()(drag, actions);
    // As the platform's loop leaves it.
    drag.deleteLater();
    return action;
}

bool IsRunningDragData(const QMimeData* data) { return data && data == running_drag_data; }

void SetDragLoop(TDragLoop loop) { DragLoop() = std::move(loop); }

QMimeData* EncodeDragObject(const CDragObject& object) {
    auto* data = new QMimeData();
    // For example, a CMediaDragObject with value 42 encodes as "CMediaDragObject 42".
    QByteArray bytes(object.ClassName());
    bytes += ' ';
    bytes += QByteArray::number(object.Value);
    data->setData(QString::fromLatin1(kDragObjectMimeType), bytes);
    return data;
}

std::unique_ptr<CDragObject> DecodeDragObject(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kDragObjectMimeType)))
        return nullptr;
    const QByteArray bytes = data->data(QString::fromLatin1(kDragObjectMimeType));
    const qsizetype space = bytes.indexOf(' ');
    // The data is rejected when the space is missing or first, or when it exceeds 64 bytes.
    // from_chars then needs a non-empty number that fills the rest and fits in 32 bits.
    if (space <= 0 || bytes.size() > 64)
        return nullptr;
    const std::string name(bytes.constData(), std::size_t(space));
    std::int32_t value = 0;
    const char* first = bytes.constData() + space + 1;
    const char* last = bytes.constData() + bytes.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
        return nullptr;
    if (name == "CMediaDragObject")
        return std::make_unique<CMediaDragObject>(value);
    if (name == "CShapeSpriteDragObject")
        return std::make_unique<CShapeSpriteDragObject>(value);
    if (name == "CAnimationSpriteDragObject")
        return std::make_unique<CAnimationSpriteDragObject>(value);
    return nullptr;
}
