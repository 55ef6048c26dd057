// The module's two entry points, looked up by name by the image library's wrapper.
#include "psd/psd_abi.h"
#include "psd/psd_decoder.h"

#define PSD_EXPORT extern "C" __attribute__((visibility("default")))

PSD_EXPORT std::int32_t psd_image_load(psd_document** document, const char* file_name) {
    return psd::LoadDocumentFile(file_name, document);
}

PSD_EXPORT std::int32_t psd_image_load_limited(psd_document** document, const char* file_name,
                                               std::uint64_t max_pixels) {
    return psd::LoadDocumentFile(file_name, document, max_pixels);
}

PSD_EXPORT void psd_image_free(psd_document* document) { psd::FreeDocument(document); }
