// Access to layered PSD files through our decoder module (libpsd.so), which is loaded at
// run time from the executable's own folder and never linked.
#pragma once

#include <cstdint>
#include <string>

#include "imagelib/image.h"
#include "platform/types.h"
#include "psd/psd_abi.h"

namespace quill {

// Holds one module handle; frees the module when destroyed.
class CDLLLoader {
public:
    void* handle = nullptr;

    CDLLLoader() = default;
    CDLLLoader(const CDLLLoader&) = delete;
    CDLLLoader& operator=(const CDLLLoader&) = delete;
    ~CDLLLoader() { Free(); }

    void Free();
};

// Why opening a PSD file gave nothing.
enum class PsdFailure {
    None,
    ModuleMissing,       // the module file is absent or cannot be loaded
    EntryPointsMissing,  // it loads but lacks psd_image_load or psd_image_free
    ModuleMismatch,      // its records are not laid out as this program reads them
    FileRefused,         // the decoder refused the file; see decoder_status
};

struct PsdLoadStatus {
    PsdFailure failure = PsdFailure::None;
    std::int32_t decoder_status = 0;  // a psd_status when the file was refused
    std::string module_path;
    std::string detail;  // the loader's own words, when it gave any
};

// A sentence for the user (English, UTF-8) saying why the file could not be opened.
std::string DescribePsdFailure(const PsdLoadStatus& status);

class CPsdImage;

// The decoder module and its entry points. The program uses one instance (PsdLibrary);
// tests make others for other folders.
class CPsdLibrary {
public:
    explicit CPsdLibrary(std::string module_path);
    CPsdLibrary(const CPsdLibrary&) = delete;
    CPsdLibrary& operator=(const CPsdLibrary&) = delete;

    // True at once when loaded; otherwise tries to load the module again.
    bool Load(PsdLoadStatus* status = nullptr);
    bool IsLoaded() const { return loader_.handle != nullptr; }
    const std::string& ModulePath() const { return path_; }
    // How many times the module file was opened; a loaded module is not opened again.
    int OpenCount() const { return open_count_; }

    psd_image_load_fn image_load = nullptr;
    psd_image_free_fn image_free = nullptr;
    // Optional; when present the pixel budget is enforced before any pixel is decoded.
    psd_image_load_limited_fn image_load_limited = nullptr;
    // Looked up for completeness; never called.
    void* load_header = nullptr;
    void* load_layer = nullptr;
    void* load_merged = nullptr;
    void* load_thumbnail = nullptr;
    void* load_exif = nullptr;
    void* adjustment_layer_update = nullptr;
    void* layer_effects_update = nullptr;
    void* image_blend = nullptr;

private:
    void Forget();

    std::string path_;
    CDLLLoader loader_;
    int open_count_ = 0;
};

// Where the program's decoder module is: "libpsd.so" in the executable's folder.
std::string PsdModulePath();
// The program's one decoder module, kept loaded until exit once loaded.
CPsdLibrary& PsdLibrary();

bool LoadPsdLibrary();

class CPsdLayer {
public:
    const psd_layer_record* record = nullptr;  // not owned; lives as long as its document
    std::int32_t index = 0;

    CPsdLayer(const psd_layer_record* r, std::int32_t i) : record(r), index(i) {}

    std::int32_t Type() const { return record->type; }  // 0: an ordinary pixel layer
    // Edges in document pixels, right and bottom exclusive.
    TRect Bounds() const { return TRect(record->left, record->top, record->right, record->bottom); }
    std::int32_t BlendMode() const { return record->blend_mode; }
    std::uint8_t Opacity() const { return record->opacity; }
    bool Visible() const { return record->visible != 0; }
    // The name as stored: UTF-16 units, each big-endian.
    const std::uint16_t* NameUnits() const { return record->name; }
    std::int32_t NameLength() const { return record->name_length; }
};

// One opened document; frees it through the module that made it.
class CPsdImage {
public:
    psd_document* document = nullptr;

    CPsdImage(psd_document* doc, psd_image_free_fn free_fn) : document(doc), free_(free_fn) {}
    // The layers' pixels were charged to the pixel budget; they are given back when freed.
    void SetChargedPixels(std::int64_t pixels) { charged_ = pixels; }
    CPsdImage(const CPsdImage&) = delete;
    CPsdImage& operator=(const CPsdImage&) = delete;
    ~CPsdImage();

    std::int32_t Width() const { return document->width; }
    std::int32_t Height() const { return document->height; }
    std::int32_t LayerCount() const { return document->layer_count; }
    // The name field: its bytes up to the first zero, at most 256.
    std::string Name() const;

    // A new layer object owned by the caller, or null when index is out of range.
    CPsdLayer* GetLayer(int index) const;

private:
    psd_image_free_fn free_ = nullptr;
    std::int64_t charged_ = 0;
};

// Opens a PSD file through the program's module (or the given one); null when the module
// is missing or refuses the file, with the reason in *status when given. The layers'
// pixels are charged to the pixel budget (refused as PSD_ERR_BUDGET past it).
CPsdImage* LoadPsd(const std::string& path, PsdLoadStatus* status = nullptr);
CPsdImage* LoadPsd(CPsdLibrary& library, const std::string& path,
                   PsdLoadStatus* status = nullptr);

// Copies the layer's pixel block, alpha included, into a new image of its size.
bool CopyLayerToImage(const CPsdLayer& layer, image32& image);
// Makes image a view of the layer's pixel block, valid while its document lives.
bool WrapLayerImage(const CPsdLayer& layer, image32& image);

}  // namespace quill
