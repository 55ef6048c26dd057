/*
 * Writes the current animation's frames as numbered BMP or PNG files, one per frame from 0 to the
 * last frame. Export checks the screen size and asks once before replacing any file of the
 * export's names. It then renders each frame onto a black image (and for PNG a white one too),
 * writes it, and reports through a TExportProgress that can cancel between frames. PNG frames are
 * cropped to their covered pixels and listed with their offsets in a .txt file beside them. A
 * failure stops the export and is shown in one message box; a cancel reports how many frames were
 * written.
 */
#include "editor/frame_export.h"

#include <QApplication>
#include <QProgressDialog>
#include "editor/status_bar.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "document/animation.h"
#include "document/sprite_data_module.h"
#include "editor/animation_form.h"
#include "imagelib/image_file.h"
#include "imagelib/rects.h"
#include "platform/file_save.h"
#include "platform/folder_entries.h"
#include "platform/prompts.h"

namespace {

const char* const kBmpFilter = "bmpファイル (*.bmp)|*.bmp";
const char* const kBmpTitle = "数字以外のファイル名を指定してください (数字は末尾に付与されます)";
const char* const kErrorCaption = "Error";
const char* const kSizeRefused = "画面サイズが書き出せる範囲 (1 から 16384) にありません。";

// Shows a dialog only when an export takes longer than a moment.
class TProgressDialog final : public TExportProgress {
public:
    explicit TProgressDialog(QWidget* parent) : parent_(parent) {}
    void Begin(std::int64_t frameCount) override {
        // The bar counts in steps of several frames when the count passes its int range.
        const std::int64_t limit = std::numeric_limits<int>::max();
        // Above the int range, each bar step covers ceil(frameCount / INT_MAX) frames; e.g.
        // 5,000,000,000 frames give 3 frames per step and 1,666,666,667 steps, which fit in an
        // int.
        per_step_ = frameCount > limit ? (frameCount + limit - 1) / limit : 1;
        const int steps = int((frameCount + per_step_ - 1) / per_step_);
        dialog_ = std::make_unique<QProgressDialog>(QString::fromUtf8("書き出し中..."),
                                                    QString::fromUtf8("キャンセル"), 0, steps, parent_);
        dialog_->setWindowModality(Qt::WindowModal);
        // The dialog stays hidden unless the export runs longer than half a second.
        dialog_->setMinimumDuration(500);
        dialog_->setValue(0);
    }
    bool Step(std::int64_t frame) override {
        // Before Begin or after End there is no dialog, so nothing can cancel.
        if (!dialog_)
            return true;
        dialog_->setValue(int(frame / per_step_));
        // Lets the dialog paint and its cancel button take clicks while the frame loop runs.
        QApplication::processEvents();
        return !dialog_->wasCanceled();
    }
    void End() override { dialog_.reset(); }

private:
    QWidget* parent_;
    std::int64_t per_step_ = 1;
    std::unique_ptr<QProgressDialog> dialog_;
};

// Writes the low 16 bits little-endian, as BMP header fields are stored.
void PutU16(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

std::string WriteFailure(const std::string& path, const std::string& reason) {
    return "書き出せませんでした。\n" + path + "\n" + reason;
}

// A save failure already names its file and the reason.
std::string WriteFailure(const std::string& saveError) { return "書き出せませんでした。\n" + saveError; }

}  // namespace

TFrameExport::TFrameExport(TAnimationForm& form) : form_(form) {}

TFrameExport::~TFrameExport() = default;

// A progress object set from outside takes precedence; otherwise a dialog parented to the form is
// made on first use and kept.
TExportProgress& TFrameExport::Progress() {
    if (progress_)
        return *progress_;
    if (!dialog_)
        dialog_ = std::make_unique<TProgressDialog>(&form_);
    return *dialog_;
}

void TFrameExport::Status(const std::string& text) {
    form_.StatusBar->SetSimpleText(QString::fromStdString(text));
}

// Strips an extension only from the file-name part, so a dot in a folder name is kept; e.g.
// /a.b/out.bmp gives /a.b/out, and /a.b/out is returned unchanged.
std::string TFrameExport::BaseName(const std::string& chosen) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return chosen;
    return chosen.substr(0, dot);
}

// Pads to four digits but never cuts: frame 7 gives out0007.bmp, frame 12345 gives out12345.bmp.
std::string TFrameExport::FrameFileName(const std::string& base, std::int64_t frame, const std::string& extension) {
    std::string number = std::to_string(frame);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return base + number + extension;
}

// The 54-byte header is a 14-byte file header followed by a 40-byte info header. Each pixel row is
// padded to a multiple of 4 bytes; e.g. width 5 needs 15 bytes, padded to 16.
void TFrameExport::WriteBmp24(const std::string& path, const quill::image32& image) {
    const std::uint32_t w = std::uint32_t(std::max(0, image.width));
    const std::uint32_t h = std::uint32_t(std::max(0, image.height));
    const std::uint32_t rowSize = (w * 3 + 3) & ~3u;
    const std::uint32_t dataSize = rowSize * h;
    std::uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, 54 + dataSize);
    PutU32(header + 10, 54);
    PutU32(header + 14, 40);
    PutU32(header + 18, w);
    PutU32(header + 22, h);
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, dataSize);
    quill::SaveFile(path, [&](quill::TFileSave& file) {
        file.Write(header, sizeof header);
        std::vector<std::uint8_t> row(rowSize, 0);
        // A positive height marks a bottom-up image, so rows go out from the last one up. Each
        // pixel's low three bytes are written in order and its top byte is dropped.
        for (std::uint32_t y = h; y-- > 0;) {
            const std::uint32_t* pixels = image.rows[y];
            for (std::uint32_t x = 0; x < w; ++x) {
                row[3 * x] = std::uint8_t(pixels[x]);
                row[3 * x + 1] = std::uint8_t(pixels[x] >> 8);
                row[3 * x + 2] = std::uint8_t(pixels[x] >> 16);
            }
            file.Write(row.data(), rowSize);
        }
    });
}

// Recovers colour and alpha from two renders of one frame, over black and over white. Per channel,
// the white render minus the black one is how much background shows through, so alpha is 255 minus
// the smallest gap, raised to at least the brightest black channel and to 1. Black channels are
// divided by alpha; as alpha is at least each of them, none exceeds 255. E.g. black (64,0,0) and
// white (191,127,127): every gap is 127, alpha 128, red (64*255+64)/128 = 128.
void TFrameExport::ComposeCoverage(const quill::image32& overBlack, const quill::image32& overWhite,
                                   quill::image32& out) {
    out.create(overBlack.width, overBlack.height);
    for (int y = 0; y < overBlack.height; ++y) {
        const std::uint32_t* b = overBlack.rows[std::size_t(y)];
        const std::uint32_t* wh = overWhite.rows[std::size_t(y)];
        std::uint32_t* o = out.rows[std::size_t(y)];
        for (int x = 0; x < overBlack.width; ++x) {
            const std::uint32_t p0 = b[x] & 0xFFFFFFu, p1 = wh[x] & 0xFFFFFFu;
            if (p0 == 0 && p1 == 0xFFFFFFu) {
                o[x] = 0;  // no layer changed the pixel on either background
                continue;
            }
            int leastGap = 255, brightest = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c0 = int((p0 >> shift) & 0xFF), c1 = int((p1 >> shift) & 0xFF);
                leastGap = std::min(leastGap, std::clamp(c1 - c0, 0, 255));
                brightest = std::max(brightest, c0);
            }
            const int alpha = std::max({255 - leastGap, brightest, 1});
            std::uint32_t pixel = std::uint32_t(alpha) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c0 = int((p0 >> shift) & 0xFF);
                pixel |= std::uint32_t((c0 * 255 + alpha / 2) / alpha) << shift;
            }
            o[x] = pixel;
        }
    }
}

// Answers one existing file the export would replace, or empty when there is none. From a listing
// it prefers the list file, otherwise the lowest frame number no greater than last among names
// shaped as FrameFileName writes them.
std::string TFrameExport::ExistingFile(const std::string& base, const std::string& extension, std::int64_t last,
                                      const std::string& listExtension) {
    const std::size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : base.substr(0, slash + 1);
    const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
    bool list = false;
    std::int64_t first = -1;
    const bool listed = quill::ForEachFolderEntry(folder, [&](std::string_view name) {
        if (!listExtension.empty() && name.size() == stem.size() + listExtension.size() &&
            name.substr(0, stem.size()) == stem && name.substr(stem.size()) == listExtension) {
            list = true;
            return;
        }
        // Needs the stem, at least four digits and the extension; e.g. out12.png is not a frame
        // name.
        if (name.size() < stem.size() + 4 + extension.size() || name.substr(0, stem.size()) != stem ||
            name.substr(name.size() - extension.size()) != extension)
            return;
        // The number as FrameFileName writes it (at least four digits, no zero before a
        // fifth), and no longer than an int32 frame.
        const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - extension.size());
        // A leading zero on five or more digits is rejected because FrameFileName writes frame 12
        // as 0012, never 00012. Ten digits at most keep the sum below within int64.
        if (digits.size() > 10 || (digits.size() > 4 && digits[0] == '0') ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        std::int64_t frame = 0;
        for (const char c : digits)
            frame = frame * 10 + (c - '0');
        if (frame <= last && (first < 0 || frame < first))
            first = frame;
    });
    if (listed) {
        if (list)
            return base + listExtension;
        return first < 0 ? std::string() : FrameFileName(base, first, extension);
    }
    // Not listable. Missing, or not searchable either: no name can be looked up, and
    // writing reports what is wrong. Else every name the export writes is looked up, so
    // nothing is replaced unasked.
    if (!quill::PathExists(folder + "."))
        return {};
    if (!listExtension.empty() && quill::PathExists(base + listExtension))
        return base + listExtension;
    // One lookup per frame name, up to last + 1 of them.
    for (std::int64_t n = 0; n <= last; ++n) {
        const std::string name = FrameFileName(base, n, extension);
        if (quill::PathExists(name))
            return name;
    }
    return {};
}

void TFrameExport::NumberBmpFileSaveAsExecute() {
    TFileDialogOptions options;
    options.title = kBmpTitle;
    options.filter = kBmpFilter;
    std::string path;
    if (form_.Prompts().SaveFile(options, path))
        NumberBmpFileSaveAsAccept(path);
}

void TFrameExport::NumberPNGFileSaveAsExecute() {
    TFileDialogOptions options;
    std::string path;
    if (form_.Prompts().SaveFile(options, path))
        NumberPNGFileSaveAsAccept(path);
}

void TFrameExport::NumberBmpFileSaveAsAccept(const std::string& path) { Export(path, Kind::Bmp); }

void TFrameExport::NumberPNGFileSaveAsAccept(const std::string& path) { ExportPngFrames(path); }

void TFrameExport::ExportPngFrames(const std::string& path) { Export(path, Kind::Png); }

void TFrameExport::Export(const std::string& chosen, Kind kind) {
    // With no data module or no current animation it writes nothing and shows the done status.
    CSpriteAnimation* animation = SpriteDataModule ? SpriteDataModule->Animations.Current() : nullptr;
    if (!animation) {
        Status("Write : done.");
        return;
    }
    // Computed in 64 bits so a rectangle spanning the int32 range cannot overflow the subtraction.
    const std::int64_t w = std::int64_t(animation->rect.Right) - animation->rect.Left;
    const std::int64_t h = std::int64_t(animation->rect.Bottom) - animation->rect.Top;
    if (w < 1 || h < 1 || w > kMaxScreenSide || h > kMaxScreenSide) {
        form_.Prompts().MessageBox(kSizeRefused, kErrorCaption, TMessageButtons::Ok);
        return;
    }
    // A negative last frame still exports frame 0, so frames is at least 1.
    const std::int64_t last = std::max<std::int64_t>(0, animation->LastFrame());
    const std::int64_t frames = last + 1;
    const std::string base = BaseName(chosen);
    const std::string extension = kind == Kind::Bmp ? ".bmp" : ".png";
    const std::string listPath = base + ".txt";

    // One question before anything is written. It covers every old file of the export's
    // names: a frame that now draws nothing removes its old file, so no frame of an older
    // export stays.
    const std::string existing = ExistingFile(base, extension, last, kind == Kind::Png ? ".txt" : "");
    if (!existing.empty() &&
        form_.Prompts().MessageBox(existing + " などのファイルが既に存在します。\n上書きしますか？", "上書き確認",
                                   TMessageButtons::YesNo) != TMessageResult::Yes)
        return;

    // Render gets the image's centre, rounded down; e.g. 320 by 241 gives (160, 120).
    const TPoint origin(std::int32_t(w / 2), std::int32_t(h / 2));
    const RenderState state(255, 1, 0);
    quill::image32 overBlack, overWhite;
    overBlack.create(int(w), int(h));
    // Only the PNG export needs the white render.
    if (kind == Kind::Png)
        overWhite.create(int(w), int(h));

    std::string failure;
    std::int64_t done = 0;  // frames written
    TExportProgress& progress = Progress();
    // Draws and writes every frame; the PNG export's list line of each frame is written
    // after its image. Stops at the first failure or on cancel.
    auto writeFrames = [&](quill::TFileSave* list) {
        for (std::int64_t n = 0; n < frames; ++n) {
            Status("Write : " + std::to_string(n) + " frame");
            // Asked before each frame is drawn, so on a cancel done still counts only the frames
            // already written.
            if (!progress.Step(n))
                return;
            const std::int32_t frame = std::int32_t(n);  // n <= LastFrame
            // The same image is reused for every frame, so it is reset to black first.
            overBlack.fill(0);
            animation->Render(overBlack, origin, frame, state);
            const std::string name = FrameFileName(base, n, extension);
            try {
                if (kind == Kind::Bmp) {
                    WriteBmp24(name, overBlack);
                    done = n + 1;
                    continue;
                }
                overWhite.fill(0x00FFFFFFu);
                animation->Render(overWhite, origin, frame, state);
                quill::image32 image;
                ComposeCoverage(overBlack, overWhite, image);
                TRect crop;
                // The list line starts with the crop's left and top, the offset of the saved image
                // within the screen rectangle.
                quill::OpaqueBounds(image, crop);
                std::string line = std::to_string(crop.Left) + "," + std::to_string(crop.Top) + ",";
                if (crop.Right - crop.Left >= 1 && crop.Bottom - crop.Top >= 1) {
                    auto* cropped = new quill::image32;
                    quill::CImage png(cropped);
                    cropped->create(crop.Right - crop.Left, crop.Bottom - crop.Top);
                    quill::CopyRectFlipped(*cropped, TRect(0, 0, cropped->width, cropped->height), image, crop, 0);
                    quill::SavePng(name, png);
                    // The list names the file without its extension.
                    line += name.substr(0, name.size() - extension.size());
                } else if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
                    failure = WriteFailure(name, quill::SaveReason(errno));
                    return;
                }
                line += "\n";
                // The line is written only after the image is saved, so the list never names a
                // frame that failed.
                list->Write(line.data(), line.size());
                done = n + 1;
            } catch (const quill::SaveError& e) {
                failure = WriteFailure(e.Text());
                return;
            } catch (const quill::CFileWriteException& e) {
                failure = WriteFailure(e.GetText());  // names the file already
                return;
            } catch (const quill::CErrCodeException& e) {
                failure = WriteFailure(name, e.GetText());
                return;
            }
        }
    };

    progress.Begin(frames);
    try {
        if (kind == Kind::Bmp) {
            writeFrames(nullptr);
        } else {
            // The list is written whole (with the lines of the frames written so far when
            // the export stops early), never half; when it cannot be, the message says so.
            quill::TFileSave list(listPath);
            writeFrames(&list);
            try {
                list.Commit();
            } catch (const quill::SaveError& e) {
                // A commit failure is appended to any frame failure so that both are shown.
                failure = failure.empty() ? WriteFailure(e.Text()) : failure + "\n" + e.Text();
            }
        }
    } catch (const quill::SaveError& e) {
        // A SaveError thrown outside the per-frame catches ends up here and replaces any earlier
        // message.
        failure = WriteFailure(e.Text());
    } catch (...) {
        // Closes the progress dialog before any other exception leaves the export.
        progress.End();
        throw;
    }
    progress.End();
    if (!failure.empty()) {
        form_.Prompts().MessageBox(failure, kErrorCaption, TMessageButtons::Ok);
        return;
    }
    // Without a failure, fewer frames than planned can only mean a cancel; e.g. a cancel after
    // three frames reports 3 frames written.
    if (done < frames)
        Status("Write : cancelled, " + std::to_string(done) + (done == 1 ? " frame" : " frames") + " written.");
    else
        Status("Write : done.");
}
