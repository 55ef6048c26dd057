/*
 * Registers clipboard format names and moves byte blocks to and from the system clipboard under
 * them. A process-wide registry hands out one identifier per name, in order of first use, and
 * turns an identifier back into its MIME type. Putting a block keeps every other format the
 * clipboard holds; getting one reports the held length and copies as much as the caller's buffer
 * holds.
 */
#include "editor/components/clipboard_component.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/narrowing.h"

namespace {

// Format identifiers start at 0xC000, the first number of the range for named formats, so
// they never collide with the built-in ones.
constexpr unsigned kFirstFormat = 0xC000;

// ids and names grow together, so names[id - kFirstFormat] is always the name that id was given.
struct FormatRegistry {
    std::map<std::string, unsigned> ids;
    std::vector<std::string> names;
};

// Created on first use and shared by every component in the process; identifiers are not kept
// between runs.
FormatRegistry& Registry() {
    static FormatRegistry registry;
    return registry;
}

}  // namespace

TClipboardComponent::TClipboardComponent(QObject* owner) : QObject(owner) {}

unsigned TClipboardComponent::GetClipboardFormatType(const std::string& name) {
    FormatRegistry& r = Registry();
    if (auto found = r.ids.find(name); found != r.ids.end())
        return found->second;
    // The first name asked for gets 0xC000, the second 0xC001, and so on; asking for a name again
    // returns its first identifier.
    const unsigned id = kFirstFormat + unsigned(r.names.size());
    r.names.push_back(name);
    r.ids.emplace(name, id);
    return id;
}

QString TClipboardComponent::MimeTypeOf(unsigned format) {
    const FormatRegistry& r = Registry();
    // The first test keeps the unsigned subtraction from wrapping; an identifier past the last one
    // handed out has no name.
    if (format < kFirstFormat || format - kFirstFormat >= r.names.size())
        return {};
    return QStringLiteral("application/x-") + QString::fromStdString(r.names[format - kFirstFormat]);
}

bool TClipboardComponent::SetDataToClipboard(QWidget*, unsigned format, const void* data, unsigned size) {
    const QString mime = MimeTypeOf(format);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A null data pointer is refused only when bytes are asked for; an empty block can be put.
    if (mime.isEmpty() || !clipboard || (size > 0 && !data))
        return false;
    // The clipboard is not emptied: every format it holds is carried over.
    auto* merged = new QMimeData;
    if (const QMimeData* old = clipboard->mimeData()) {
        for (const QString& type : old->formats())
            if (type != mime)
                merged->setData(type, old->data(type));
    }
    merged->setData(mime, QByteArray(static_cast<const char*>(data), qsizetype(size)));
    // The clipboard takes ownership of merged, so it is not deleted here.
    clipboard->setMimeData(merged);
    return true;
}

unsigned TClipboardComponent::GetDataFromClipboard(QWidget*, unsigned format, void* buffer, unsigned size) {
    const QString mime = MimeTypeOf(format);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mime.isEmpty() || !clipboard)
        return 0;
    const QMimeData* held = clipboard->mimeData();
    if (!held || !held->hasFormat(mime))
        return 0;
    const QByteArray block = held->data(mime);
    const unsigned length = saturate_cast<unsigned>(block.size());
    // A block longer than the buffer is cut to the buffer's size, but its full length is still
    // returned, so callers can tell by the size.
    if (buffer && size > 0 && length > 0)
        std::memcpy(buffer, block.constData(), std::size_t(std::min(length, size)));
    return length;
}
