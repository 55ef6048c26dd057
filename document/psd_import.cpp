#include "document/psd_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "document/animation.h"
#include "document/file_names.h"
#include "document/sprite_data_module.h"
#include "compositing/pixel_ops.h"
#include "document/sprite_image_cell.h"
#include "imagelib/image_file.h"
#include "imagelib/pixel_budget.h"
#include "imagelib/psd_image.h"
#include "imagelib/text.h"
#include "platform/folder_entries.h"
#include "platform/message_text.h"

namespace {

constexpr std::size_t kExtensionBytes = 4;  // ".png"
constexpr std::size_t kStemMax = kLayerFileNameMax - kExtensionBytes;

bool IsReplaced(char16_t c) {
    switch (c) {
    case u'\\': case u'/': case u',': case u';': case u':': case u'*':
    case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        // C0 and C1 controls and DEL, and the two noncharacters XML cannot hold.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
    }
}

// Cuts to at most limit bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
}

bool EmptyOrDots(const std::string& text) {
    return text.find_first_not_of('.') == std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& fileName) {
    if (folder.empty() || folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

bool FitsInt32(std::int64_t v) { return std::in_range<std::int32_t>(v); }

// One imported layer between writing its PNG and placing its sprite.
struct TempSprite {
    AnimationAttribute attribute;
    std::string path;
    bool visible = true;
    std::int32_t draw_op = 0;
};

// A layer's blend mode as a draw op; modes without a counterpart draw as plain alpha.
std::int32_t DrawOpOfBlendMode(std::int32_t mode) {
    switch (mode) {
    case PSD_BLEND_DARKEN: return std::int32_t(DrawOp::Darken);
    case PSD_BLEND_MULTIPLY: return std::int32_t(DrawOp::Mul);
    case PSD_BLEND_COLOR_BURN: return std::int32_t(DrawOp::ColorBurn);
    case PSD_BLEND_LINEAR_BURN: return std::int32_t(DrawOp::Sub);
    case PSD_BLEND_LIGHTEN: return std::int32_t(DrawOp::Lighten);
    case PSD_BLEND_SCREEN: return std::int32_t(DrawOp::Screen);
    case PSD_BLEND_COLOR_DODGE: return std::int32_t(DrawOp::ColorDodge);
    case PSD_BLEND_LINEAR_DODGE: return std::int32_t(DrawOp::Add);
    case PSD_BLEND_OVERLAY: return std::int32_t(DrawOp::Overlay);
    case PSD_BLEND_SOFT_LIGHT: return std::int32_t(DrawOp::SoftLight);
    case PSD_BLEND_HARD_LIGHT: return std::int32_t(DrawOp::HardLight);
    case PSD_BLEND_DIFFERENCE: return std::int32_t(DrawOp::Diff);
    case PSD_BLEND_EXCLUSION: return std::int32_t(DrawOp::Exclusion);
    default: return std::int32_t(DrawOp::Alpha);
    }
}

// The output folder must exist and take new files; said before anything is written.
void CheckFolderWritable(const std::string& folder) {
    const std::string shown = folder.empty() ? std::string(".") : folder;
    struct stat info {};
    int error = 0;
    if (::stat(shown.c_str(), &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (::access(shown.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != 0)
        throw MessageText("The layer images cannot be written to the folder " + shown + ": " +
                          std::strerror(error) + ".");
}

// The layer's rectangle relative to the document's centre (halves truncated toward zero);
// false when it cannot be held in 32 bits.
bool CentredRect(const TRect& edges, std::int32_t width, std::int32_t height, TRect& out) {
    const std::int64_t hw = width / 2, hh = height / 2;
    const std::int64_t l = std::int64_t(edges.Left) - hw, t = std::int64_t(edges.Top) - hh;
    const std::int64_t r = std::int64_t(edges.Right) - hw, b = std::int64_t(edges.Bottom) - hh;
    if (!FitsInt32(l) || !FitsInt32(t) || !FitsInt32(r) || !FitsInt32(b))
        return false;
    out = TRect(std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b));
    return true;
}

// The layer images one import creates, so that a failed import can take them away again.
// A file that was there before (overwritten on the user's yes) is never removed.
class CreatedFiles {
public:
    // Before writing path; true when a file is there already.
    bool Writing(const std::string& path) {
        if (quill::PathExists(path))
            return true;
        created_.push_back(path);
        return false;
    }
    // After a file that was there has been written over; one whose save failed keeps its
    // old contents and is not counted.
    void Overwrote() { ++replaced_; }

    // Removes the created files that keep is false for, and says what became of the files
    // the import wrote, as a sentence to add to the failure's message.
    std::string RemoveUnless(const std::function<bool(const std::string&)>& keep) const {
        std::size_t removed = 0, kept = 0;
        std::string failed;
        for (const std::string& path : created_) {
            if (keep(path)) {
                ++kept;
            } else if (::unlink(path.c_str()) == 0) {
                ++removed;
            } else if (errno != ENOENT) {
                failed += (failed.empty() ? "" : ", ") + path + " (" + std::strerror(errno) + ")";
            }
        }
        std::string note;
        if (removed > 0)
            note += removed == 1 ? " The layer image this import had written was removed."
                                 : " The " + std::to_string(removed) +
                                       " layer images this import had written were removed.";
        if (!failed.empty())
            note += " These layer images could not be removed: " + failed + ".";
        if (kept > 0)
            note += " " + std::to_string(kept) +
                    (kept == 1 ? " layer image stays as a texture already added."
                               : " layer images stay as textures already added.");
        if (replaced_ > 0)
            note += " " + std::to_string(replaced_) +
                    (replaced_ == 1 ? " existing file was overwritten and stays."
                                    : " existing files were overwritten and stay.");
        return note;
    }

private:
    std::vector<std::string> created_;
    std::size_t replaced_ = 0;
};

// Rethrows the exception being handled with note added to its message; one whose message
// cannot be added to goes on as it is.
[[noreturn]] void RethrowWithNote(const std::string& note) {
    if (note.empty())
        throw;
    try {
        throw;
    } catch (const quill::CErrCodeException& e) {
        throw quill::CFileWriteException(std::string(e.GetText()) + note);
    } catch (const MessageText& e) {
        throw MessageText(e.Text() + note);
    }
}

}  // namespace

std::string PsdDocumentName(const quill::CPsdImage& document) { return document.Name(); }

std::u16string PsdLayerName(const quill::CPsdLayer& layer) {
    std::u16string out;
    const std::uint16_t* units = layer.NameUnits();
    const std::int32_t length = layer.NameLength();
    if (units == nullptr || length < 1)
        return out;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint16_t stored = units[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&stored);
        const char16_t unit = char16_t((bytes[0] << 8) | bytes[1]);
        if (unit == 0)
            break;
        out.push_back(unit);
    }
    return out;
}

std::string LayerFileStem(const std::u16string& layerName, std::int32_t layerIndex) {
    std::u16string cleaned = layerName;
    for (char16_t& c : cleaned)
        if (IsReplaced(c))
            c = u'_';
    std::string stem;
    quill::ToMultiByteString(stem, cleaned, true);
    CutUtf8(stem, kStemMax);
    if (EmptyOrDots(stem))
        stem = "layer" + std::to_string(layerIndex);
    return stem;
}

std::string TakeUniqueStem(const std::string& stem, std::set<std::string>& taken) {
    std::string candidate = stem;
    for (std::uint64_t n = 2; taken.count(candidate) != 0; ++n) {
        std::string suffix(1, '_');
        suffix += std::to_string(n);
        std::string base = stem;
        CutUtf8(base, kStemMax - suffix.size());
        candidate = base + suffix;
    }
    taken.insert(candidate);
    return candidate;
}

std::int32_t PsdBlendModeToDrawOp(std::int32_t mode) { return DrawOpOfBlendMode(mode); }

void ImportPsdWith(TSpriteDataModule& document, quill::CPsdLibrary& decoder,
                   const std::string& psdPath, const std::string& folder,
                   const PsdOverwriteQuestion& confirmOverwrite) {
    quill::CPixelBudgetScope budget;
    quill::PsdLoadStatus status;
    std::unique_ptr<quill::CPsdImage> psd(quill::LoadPsd(decoder, psdPath, &status));
    if (!psd)
        throw MessageText(DescribePsdFailure(status));

    const std::int32_t width = psd->Width();
    const std::int32_t height = psd->Height();
    const std::int32_t count = psd->LayerCount();

    // The name is settled before any file is written, so a refusal leaves the folder alone.
    std::string name = PsdDocumentName(*psd);
    if (name.empty())
        name = docpath::FileNameWithoutExtension(psdPath);
    if (document.Animations.Exists(name) && !document.Animations.MakeUniqueName(name))
        throw MessageText("The imported file cannot be given an animation name: every default "
                          "name is taken.");

    // Every layer's file is named before any is written, so that files already in the
    // folder can be asked about first.
    std::vector<TempSprite> staged;
    std::vector<std::int32_t> sources;
    std::set<std::string> taken;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<quill::CPsdLayer> layer(psd->GetLayer(i));
        if (!layer || layer->Type() != PSD_LAYER_PIXEL)
            continue;
        TRect rect;
        if (!CentredRect(layer->Bounds(), width, height, rect))
            throw MessageText("The PSD file is damaged.");
        if (layer->record->width <= 0 || layer->record->height <= 0)
            continue;
        const std::string stem = TakeUniqueStem(LayerFileStem(PsdLayerName(*layer), i), taken);
        TempSprite record;
        record.path = JoinPath(folder, stem + ".png");
        record.attribute = AnimationAttribute(rect, layer->Opacity(), true);
        record.visible = layer->Visible();
        record.draw_op = DrawOpOfBlendMode(layer->BlendMode());
        staged.push_back(std::move(record));
        sources.push_back(i);
    }
    if (!staged.empty())
        CheckFolderWritable(folder);
    // Files of the document's own textures are written again without a question, as
    // before: the second pass leaves those textures as they are.
    std::vector<std::string> existing;
    for (const TempSprite& record : staged)
        if (!document.Textures.ContainsPath(record.path) && quill::PathExists(record.path))
            existing.push_back(record.path);
    if (!existing.empty() && !(confirmOverwrite && confirmOverwrite(existing)))
        return;
    CreatedFiles written;
    try {
        for (std::size_t k = 0; k < staged.size(); ++k) {
            std::unique_ptr<quill::CPsdLayer> layer(psd->GetLayer(sources[k]));
            // Saved straight from the decoder's block: no second copy of the layer.
            quill::CImage png(new quill::image32());
            quill::WrapLayerImage(*layer, *png.image);
            const bool replacing = written.Writing(staged[k].path);
            quill::SavePng(staged[k].path, png);
            if (replacing)
                written.Overwrote();
        }
    } catch (...) {
        RethrowWithNote(written.RemoveUnless([](const std::string&) { return false; }));
    }
    psd.reset();

    auto animation = std::make_unique<CSpriteAnimation>(name, TRect(0, 0, width, height), false);
    try {
        for (const TempSprite& record : staged) {
            if (document.Textures.ContainsPath(record.path))
                continue;
            CImageCell* texture = document.Textures.AddTexture(record.path);
            auto sprite = std::make_unique<CSpriteImageCell>(0, record.attribute.rect, texture, 0);
            sprite->SetAlphaKey(0, record.attribute.blend_rate);
            sprite->SetVisible(record.visible);
            sprite->draw_op = record.draw_op;
            std::string textureName;
            texture->TextureName(textureName);
            sprite->SetName(textureName);
            animation->children.push_back(std::move(sprite));
        }
    } catch (...) {
        // The textures added so far stay in the document, and so do their files.
        RethrowWithNote(written.RemoveUnless(
            [&](const std::string& path) { return document.Textures.ContainsPath(path); }));
    }
    document.Animations.animations.push_back(std::move(animation));
    document.Animations.current = document.Animations.animations.back().get();
}

void TSpriteDataModule::ImportPsd(const std::string& psdPath, const std::string& folder,
                                  const PsdOverwriteQuestion& confirmOverwrite) {
    // Whatever was added counts as a change, also when the import stops part way.
    const std::size_t animations = Animations.animations.size();
    const std::int32_t cells = Textures.CellCount();
    auto markChanges = [&] {
        if (Animations.animations.size() != animations || Textures.CellCount() != cells)
            SetModified();
    };
    try {
        ImportPsdWith(*this, quill::PsdLibrary(), psdPath, folder, confirmOverwrite);
    } catch (...) {
        markChanges();
        throw;
    }
    markChanges();
}
