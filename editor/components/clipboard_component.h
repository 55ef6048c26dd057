// Puts and gets a raw byte block on the system clipboard under a named private format.
// A format name travels as the MIME type "application/x-" + name, so two running copies
// of the program find each other's blocks.
#pragma once

#include <QObject>
#include <QString>

#include <string>

class QWidget;

class TClipboardComponent : public QObject {
    Q_OBJECT
public:
    explicit TClipboardComponent(QObject* owner = nullptr);

    const std::string& FormatName() const { return FFormatName; }
    void SetFormatName(const std::string& name) { FFormatName = name; }

    // The same identifier every time for the same name, within this process.
    static unsigned GetClipboardFormatType(const std::string& name);
    // The MIME type of a registered identifier; empty for one never handed out.
    static QString MimeTypeOf(unsigned format);

    // Puts a copy of size bytes under the format beside what the clipboard already holds
    // (a block of the same format is replaced). False when nothing could be put there.
    bool SetDataToClipboard(QWidget* owner, unsigned format, const void* data, unsigned size);
    // The size of the block held under the format, 0 when there is none; when buffer is
    // given and size > 0, the first min(block size, size) bytes are copied into it.
    unsigned GetDataFromClipboard(QWidget* owner, unsigned format, void* buffer, unsigned size);

private:
    std::string FFormatName;
};
