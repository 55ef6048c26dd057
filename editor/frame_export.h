// The two frame exports of the File menu: every frame of the current animation as a
// numbered 24-bit BMP, or as a numbered PNG cropped to its visible pixels with a text
// list of the crop offsets. Every file is written whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagelib/image.h"

class TAnimationForm;

// Progress of a long export; the program shows a dialog, tests answer from a script.
class TExportProgress {
public:
    virtual ~TExportProgress() = default;
    virtual void Begin(std::int64_t frameCount) = 0;
    // Before frame n is drawn; false when the user cancelled.
    virtual bool Step(std::int64_t frame) = 0;
    virtual void End() = 0;
};

class TFrameExport {
public:
    // The largest screen side exported.
    static constexpr std::int32_t kMaxScreenSide = 16384;

    explicit TFrameExport(TAnimationForm& form);
    ~TFrameExport();

    // Null restores the program's progress dialog.
    void SetProgress(TExportProgress* progress) { progress_ = progress; }

    void NumberBmpFileSaveAsExecute();
    void NumberBmpFileSaveAsAccept(const std::string& path);
    void NumberPNGFileSaveAsExecute();
    void NumberPNGFileSaveAsAccept(const std::string& path);
    void ExportPngFrames(const std::string& path);

    // The chosen name without its extension (from the last full stop of the name part on).
    static std::string BaseName(const std::string& chosen);
    // base + the frame number padded with zeros to four digits + extension; the base is
    // used as it is.
    static std::string FrameFileName(const std::string& base, std::int64_t frame, const std::string& extension);
    // An uncompressed bottom-up 24-bit BMP of the image's colours.
    static void WriteBmp24(const std::string& path, const quill::image32& image);
    // The exported PNG pixels from one frame drawn over black and over white: each pixel's
    // alpha is the coverage of the layers drawn there, its colour the one that over black
    // gives the black drawing's pixel.
    static void ComposeCoverage(const quill::image32& overBlack, const quill::image32& overWhite,
                                quill::image32& out);

private:
    // The file the overwrite question names: base + listExtension when taken (an empty
    // extension: not looked for), else the first of the frames 0 ... last whose name (as
    // FrameFileName makes it) is taken; empty when none is. Reads the folder's entries once,
    // whatever the frame count; in a folder that cannot be listed, looks name by name up to
    // the first one taken.
    static std::string ExistingFile(const std::string& base, const std::string& extension, std::int64_t last,
                                    const std::string& listExtension);

    enum class Kind { Bmp, Png };
    void Export(const std::string& chosen, Kind kind);
    TExportProgress& Progress();
    void Status(const std::string& text);

    TAnimationForm& form_;
    TExportProgress* progress_ = nullptr;
    std::unique_ptr<TExportProgress> dialog_;
};
