/*
 * Loads the PSD decoder module at run time, opens documents through it and turns every failure
 * into a sentence for the user. CPsdLibrary::Load opens the module and looks up its entry points.
 * LoadPsd then loads the file with the budget-limited entry point when there is one, checks the
 * returned document against this program's record layout, and charges the layers' pixels to the
 * pixel budget before a CPsdImage takes the document. That CPsdImage frees the document through
 * the same module and refunds the charge; CPsdLayer records and wrapped images point into the
 * document and must not outlive it.
 */
#include "imagelib/psd_image.h"

#include <cstring>
#include <utility>

#include "imagelib/pixel_budget.h"
#include "platform/module.h"

namespace quill {

namespace {

// Used by both DescribePsdFailure and LoadPsd's detail with the file's path, so both give the same
// wording.
const std::string ImplausibleText =
    "a layer declares more pixels than its stored data can hold, so the file is damaged.";

}  // namespace

// The handle is nulled after closing, so a later Free or the destructor closes nothing a second
// time.
void CDLLLoader::Free() {
    if (handle != nullptr) {
        CloseModule(handle);
        handle = nullptr;
    }
}

CPsdLibrary::CPsdLibrary(std::string module_path) : path_(std::move(module_path)) {}

// Run before the handle is closed, so that no entry point into an unloaded module survives.
void CPsdLibrary::Forget() {
    image_load = nullptr;
    image_free = nullptr;
    image_load_limited = nullptr;
    load_header = load_layer = load_merged = load_thumbnail = load_exif = nullptr;
    adjustment_layer_update = layer_effects_update = image_blend = nullptr;
}

// Path and detail are reset on every call, even when already loaded, but failure is only written
// on a failure; a caller wanting a clean status resets it first, as LoadPsd does.
bool CPsdLibrary::Load(PsdLoadStatus* status) {
    if (status) {
        status->module_path = path_;
        status->detail.clear();
    }
    if (IsLoaded())
        return true;
    // Counted before the attempt, so failed opens count too; a loaded module returned above and is
    // not reopened.
    ++open_count_;
    std::string error;
    loader_.handle = OpenModule(path_, &error);
    if (loader_.handle == nullptr) {
        if (status) {
            status->failure = PsdFailure::ModuleMissing;
            status->detail = error;
        }
        return false;
    }
    void* h = loader_.handle;
    image_load = reinterpret_cast<psd_image_load_fn>(ModuleSymbol(h, "psd_image_load"));
    image_free = reinterpret_cast<psd_image_free_fn>(ModuleSymbol(h, "psd_image_free"));
    image_load_limited =
        reinterpret_cast<psd_image_load_limited_fn>(ModuleSymbol(h, "psd_image_load_limited"));
    load_header = ModuleSymbol(h, "psd_image_load_header");
    load_layer = ModuleSymbol(h, "psd_image_load_layer");
    load_merged = ModuleSymbol(h, "psd_image_load_merged");
    load_thumbnail = ModuleSymbol(h, "psd_image_load_thumbnail");
    load_exif = ModuleSymbol(h, "psd_image_load_exif");
    adjustment_layer_update = ModuleSymbol(h, "psd_adjustment_layer_update");
    layer_effects_update = ModuleSymbol(h, "psd_layer_effects_update");
    image_blend = ModuleSymbol(h, "psd_image_blend");
    // A module without both called entry points is no decoder: it counts as not loaded,
    // so nothing missing is ever called.
    if (image_load == nullptr || image_free == nullptr) {
        Forget();
        loader_.Free();
        if (status)
            status->failure = PsdFailure::EntryPointsMissing;
        return false;
    }
    return true;
}

// Empty when the executable's folder is unknown; the root is special-cased to avoid a doubled
// slash: "/" gives "/libpsd.so", "/opt/app" gives "/opt/app/libpsd.so".
std::string PsdModulePath() {
    const std::string folder = ExecutableFolder();
    if (folder.empty())
        return {};
    return folder == "/" ? "/libpsd.so" : folder + "/libpsd.so";
}

CPsdLibrary& PsdLibrary() {
    // A function-local static, built on the first call with the path found then, and kept until
    // exit.
    static CPsdLibrary library(PsdModulePath());
    return library;
}

bool LoadPsdLibrary() { return PsdLibrary().Load(); }

// Module failures are answered from status.failure alone; only FileRefused falls through to the
// decoder status, tried first by kind with its value, then as a whole code.
std::string DescribePsdFailure(const PsdLoadStatus& status) {
    switch (status.failure) {
    case PsdFailure::None:
        return "The PSD file was opened.";
    case PsdFailure::ModuleMissing:
        return "The PSD decoder module could not be loaded from " + status.module_path +
               (status.detail.empty() ? std::string(".") : " (" + status.detail + ").");
    case PsdFailure::EntryPointsMissing:
        return "The module " + status.module_path + " is not a PSD decoder.";
    case PsdFailure::ModuleMismatch:
        return "The PSD decoder module " + status.module_path +
               " does not match this program's version.";
    case PsdFailure::FileRefused:
        break;
    }
    // For example, a depth refusal whose value is 32 reads "The PSD file uses 32 bits per channel
    // (floating point), which cannot be imported (8 and 16 bits per channel can)."
    const std::int32_t value = PSD_STATUS_VALUE(status.decoder_status);
    switch (PSD_STATUS_KIND(status.decoder_status)) {
    case PSD_ERR_VERSION:
        return value == 2 ? std::string("The file is a large document (PSB) file, which cannot be imported.")
                          : "The PSD file's version " + std::to_string(value) + " cannot be imported.";
    case PSD_ERR_DEPTH:
        return "The PSD file uses " + std::to_string(value) + (value == 1 ? " bit" : " bits") +
               " per channel" + (value == 32 ? " (floating point)" : "") +
               ", which cannot be imported (8 and 16 bits per channel can).";
    case PSD_ERR_COLOR_MODE: {
        static const char* const modes[] = {"bitmap", "grayscale", "indexed", "RGB", "CMYK",
                                            nullptr, nullptr, "multichannel", "duotone", "Lab"};
        // Values of 10 and up, and the table's empty slots, read as "number N".
        const char* name = value < 10 ? modes[value] : nullptr;
        return std::string("The PSD file's colour mode is ") +
               (name ? name : "number " + std::to_string(value)) +
               ", which cannot be imported (RGB, CMYK and grayscale can).";
    }
    case PSD_ERR_COMPRESSION:
        return "The PSD file uses compression method " + std::to_string(value) +
               ", which cannot be imported (raw, PackBits and ZIP can).";
    default:
        break;
    }
    // Codes that do not carry a kind and a value are matched whole; any other prints its number.
    switch (status.decoder_status) {
    case PSD_ERR_OPEN: return "The PSD file cannot be opened.";
    case PSD_ERR_READ: return "The PSD file cannot be read.";
    case PSD_ERR_SIGNATURE: return "The file is not a PSD file.";
    case PSD_ERR_UNSUPPORTED:
        return "The PSD file holds data that cannot be imported.";
    case PSD_ERR_CORRUPT: return "The PSD file is damaged.";
    case PSD_ERR_TOO_LARGE: return "The PSD file's image is too large.";
    case PSD_ERR_MEMORY: return "There is not enough memory to read the PSD file.";
    case PSD_ERR_IMPLAUSIBLE:
        // LoadPsd's detail names the file; a status without one gets the generic sentence with the
        // same text.
        return status.detail.empty() ? "The PSD file is not loaded: " + ImplausibleText : status.detail;
    case PSD_ERR_BUDGET:
        return status.detail.empty() ? "The PSD file's layers need more image memory than allowed."
                                     : status.detail;
    default: return "The PSD file could not be read (error " +
                    std::to_string(status.decoder_status) + ").";
    }
}

// charged_ is 0 unless SetChargedPixels ran, so an image whose charge never succeeded refunds
// nothing.
CPsdImage::~CPsdImage() {
    if (document != nullptr && free_ != nullptr)
        free_(document);
    document = nullptr;
    RefundPixels(charged_);
}

std::string CPsdImage::Name() const {
    const char* n = document->name;
    // strnlen bounds the scan by the field's size, so a name with no terminating zero still ends
    // at the field's end.
    return std::string(n, strnlen(n, sizeof(document->name)));
}

CPsdLayer* CPsdImage::GetLayer(int index) const {
    if (index < 0 || index >= document->layer_count)
        return nullptr;
    // A new object on each call, which the caller deletes; it points into the document's layer
    // array.
    return new CPsdLayer(document->layers + index, index);
}

CPsdImage* LoadPsd(const std::string& path, PsdLoadStatus* status) {
    return LoadPsd(PsdLibrary(), path, status);
}

CPsdImage* LoadPsd(CPsdLibrary& library, const std::string& path, PsdLoadStatus* status) {
    if (status)
        *status = PsdLoadStatus{};
    if (!library.Load(status))
        return nullptr;
    psd_document* doc = nullptr;
    // Passed to the limited loader, with a negative remainder clamped to 0, so the decoder can
    // refuse before decoding pixels; the plain loader has no limit, leaving the charge below as
    // the only check.
    const std::int64_t remaining = RemainingPixels();
    const std::int32_t rc =
        library.image_load_limited
            ? library.image_load_limited(&doc, path.c_str(), std::uint64_t(remaining > 0 ? remaining : 0))
            : library.image_load(&doc, path.c_str());
    if (rc != PSD_OK) {
        // A partly built document is given back to the module that made it.
        if (doc != nullptr)
            library.image_free(doc);
        if (status) {
            status->failure = PsdFailure::FileRefused;
            status->decoder_status = rc;
            if (rc == PSD_ERR_IMPLAUSIBLE)
                status->detail = "\"" + path + "\" is not loaded: " + ImplausibleText;
            if (rc == PSD_ERR_BUDGET) {
                try {
                    // The budget's own exception text becomes the detail, so this refusal reads
                    // like one from the charge below.
                    ChargePixels(path, remaining + 1);
                } catch (const PixelBudgetExceeded& e) {
                    status->detail = e.Text();
                }
            }
        }
        return nullptr;
    }
    // The version, the record size and the layer count and pointer must match what CPsdLayer
    // reads, or the module counts as mismatched.
    if (doc == nullptr || doc->abi_version != PSD_ABI_VERSION ||
        doc->layer_record_size != sizeof(psd_layer_record) || doc->layer_count < 0 ||
        (doc->layer_count > 0 && doc->layers == nullptr)) {
        if (doc != nullptr)
            library.image_free(doc);
        if (status)
            status->failure = PsdFailure::ModuleMismatch;
        return nullptr;
    }
    // From here the image owns the document, so an early return frees it through the destructor.
    auto image = std::make_unique<CPsdImage>(doc, library.image_free);
    // Only layers that hold a pixel block count, each width times height in 64-bit: two 4000 by
    // 3000 layers charge 24,000,000.
    std::int64_t pixels = 0;
    for (std::int32_t i = 0; i < doc->layer_count; ++i)
        if (doc->layers[i].pixels != nullptr)
            pixels += std::int64_t(doc->layers[i].width) * doc->layers[i].height;
    try {
        ChargePixels(path, pixels);
    } catch (const PixelBudgetExceeded& e) {
        if (status) {
            status->failure = PsdFailure::FileRefused;
            status->decoder_status = PSD_ERR_BUDGET;
            status->detail = e.Text();
        }
        return nullptr;
    }
    // Set only after the charge succeeded, so the destructor refunds exactly what was charged.
    image->SetChargedPixels(pixels);
    return image.release();
}

bool CopyLayerToImage(const CPsdLayer& layer, image32& image) {
    const psd_layer_record& r = *layer.record;
    const std::int32_t w = r.width, h = r.height;
    // The module never hands out a block it does not hold; refuse one anyway rather
    // than read through a null pointer.
    if (w < 0 || h < 0 || (w > 0 && h > 0 && r.pixels == nullptr)) {
        // Emptied on refusal, so the caller never sees a size with no pixels behind it.
        image.create(0, 0);
        return false;
    }
    // The layer block holds h packed rows of w 32-bit pixels; row y starts at y times w and goes
    // to the image's own row pointer.
    image.create(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        std::memcpy(image.rows[std::size_t(y)], r.pixels + std::size_t(y) * std::size_t(w),
                    std::size_t(w) * sizeof(std::uint32_t));
    return true;
}

bool WrapLayerImage(const CPsdLayer& layer, image32& image) {
    const psd_layer_record& r = *layer.record;
    const std::int32_t w = r.width, h = r.height;
    if (w < 0 || h < 0 || (w > 0 && h > 0 && r.pixels == nullptr)) {
        image.create(0, 0);
        return false;
    }
    // The image takes the size without pixels of its own; each row pointer is then aimed into the
    // layer's block, so nothing is copied.
    image.wrap(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        image.set_row(r.pixels + std::size_t(y) * std::size_t(w), y);
    return true;
}

}  // namespace quill
