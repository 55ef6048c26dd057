// Importing a layered PSD file as a new animation, and the rules that turn layer names
// into the names of the PNG files written for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class TSpriteDataModule;

namespace quill {
class CPsdImage;
class CPsdLayer;
class CPsdLibrary;
}  // namespace quill

// Bytes a layer's file name may take, ".png" included: the file system's 255 less room for
// the temporary name the PNG writer creates beside its target before renaming it.
inline constexpr std::size_t kLayerFileNameMax = 255 - 32;

// The document's name field, up to the first zero byte.
std::string PsdDocumentName(const quill::CPsdImage& document);

// The layer's name: its stored units turned from big-endian, up to the stored length or
// the first zero unit.
std::u16string PsdLayerName(const quill::CPsdLayer& layer);

// The file name (without ".png") for a layer name: the characters \ / , ; : * ? " < > |,
// control characters and U+FFFE, U+FFFF (which XML cannot hold) become "_", the text is UTF-8 cut on a character boundary to fit
// kLayerFileNameMax, and an empty or dots-only result becomes "layer" + the layer's index.
std::string LayerFileStem(const std::u16string& layerName, std::int32_t layerIndex);

// Stem itself when no earlier layer of the import took it, else the first free of
// stem_2, stem_3, ... (the stem cut again where the suffix would not fit); the answer
// is added to taken.
std::string TakeUniqueStem(const std::string& stem, std::set<std::string>& taken);

// Asked with the PNG paths the import would write that exist already and are none of the
// document's textures; true lets the import overwrite them.
using PsdOverwriteQuestion = std::function<bool(const std::vector<std::string>& existingFiles)>;

// The draw op an imported sprite takes from its layer's blend mode (psd_blend_mode);
// every mode without a counterpart, and any unknown one, gives plain alpha (0).
std::int32_t PsdBlendModeToDrawOp(std::int32_t mode);

// The import with a given decoder module (TSpriteDataModule::ImportPsd uses the
// program's). Throws MessageText when the module is missing or refuses the file, or the
// folder cannot take the files. When a file it would write exists and is not one of the
// document's textures, confirmOverwrite is asked first; without one, or on its no, nothing
// is written and the document is unchanged. When writing or loading the layer images
// fails, the files this import created are removed again (those loaded as textures by
// then stay with them; files that were there before are never removed) and the message
// says so.
void ImportPsdWith(TSpriteDataModule& document, quill::CPsdLibrary& decoder,
                   const std::string& psdPath, const std::string& folder,
                   const PsdOverwriteQuestion& confirmOverwrite = {});
