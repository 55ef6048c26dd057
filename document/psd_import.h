// Importing a layered PSD file as a new animation, and the rules that turn layer names
// into the names of the PNG files written for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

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

// The file name (without ".png") for a layer name: the characters \ / , ; : * ? " < > |
// and control characters become "_", the text is UTF-8 cut on a character boundary to fit
// kLayerFileNameMax, and an empty or dots-only result becomes "layer" + the layer's index.
std::string LayerFileStem(const std::u16string& layerName, std::int32_t layerIndex);

// Stem itself when no earlier layer of the import took it, else the first free of
// stem_2, stem_3, ... (the stem cut again where the suffix would not fit); the answer
// is added to taken.
std::string TakeUniqueStem(const std::string& stem, std::set<std::string>& taken);

// The import with a given decoder module (TSpriteDataModule::ImportPsd uses the
// program's). Throws MessageText when the module is missing or refuses the file.
void ImportPsdWith(TSpriteDataModule& document, quill::CPsdLibrary& decoder,
                   const std::string& psdPath, const std::string& folder);
