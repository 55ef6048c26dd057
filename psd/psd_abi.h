// The records the PSD decoder module hands to its loader. The module and the wrapper in
// the image library both include this header, so the layout is defined once.
#pragma once

#include <cstdint>

extern "C" {

// Bumped whenever a record below changes shape; the wrapper refuses another value.
#define PSD_ABI_VERSION 1u

// Status values of psd_image_load; 0 is success.
enum psd_status : std::int32_t {
    PSD_OK = 0,
    PSD_ERR_ARGUMENT = 1,     // null pointer handed in
    PSD_ERR_OPEN = 2,         // the file cannot be opened
    PSD_ERR_READ = 3,         // the file cannot be read whole
    PSD_ERR_SIGNATURE = 4,    // not a PSD file
    PSD_ERR_UNSUPPORTED = 5,  // other data not read
    PSD_ERR_CORRUPT = 6,      // a length, count or offset does not fit the file
    PSD_ERR_TOO_LARGE = 7,    // a size beyond the image-size cap
    PSD_ERR_MEMORY = 8,       // allocation failed
    PSD_ERR_INTERNAL = 9,     // anything else
    PSD_ERR_BUDGET = 10,      // the layers need more pixels than the caller allows
    PSD_ERR_IMPLAUSIBLE = 11, // a layer declares more pixels than its stored data can give
    // Refusals that name what is not read; the low 16 bits carry the file's value.
    PSD_ERR_VERSION = 0x10000,       // + the version field (2: large document format)
    PSD_ERR_DEPTH = 0x20000,         // + the bits per channel
    PSD_ERR_COLOR_MODE = 0x30000,    // + the colour mode number
    PSD_ERR_COMPRESSION = 0x40000,   // + the compression number of a channel
};

// The kind of a refusal (PSD_ERR_VERSION and so on) and the value it carries.
#define PSD_STATUS_KIND(status) ((status) & ~0xFFFF)
#define PSD_STATUS_VALUE(status) ((status) & 0xFFFF)

// Layer kinds; only PSD_LAYER_PIXEL carries pixels meant for import.
enum psd_layer_type : std::int32_t {
    PSD_LAYER_PIXEL = 0,
    PSD_LAYER_FOLDER = 1,        // start of a group (open or closed folder)
    PSD_LAYER_FOLDER_END = 2,    // the hidden divider that closes a group
    PSD_LAYER_ADJUSTMENT = 3,    // adjustment and fill layers
};

// Blend modes by number.
enum psd_blend_mode : std::int32_t {
    PSD_BLEND_UNKNOWN = -1,  // a key the decoder does not know
    PSD_BLEND_NORMAL = 0,
    PSD_BLEND_DISSOLVE = 1,
    PSD_BLEND_DARKEN = 2,
    PSD_BLEND_MULTIPLY = 3,
    PSD_BLEND_COLOR_BURN = 4,
    PSD_BLEND_LINEAR_BURN = 5,
    PSD_BLEND_LIGHTEN = 6,
    PSD_BLEND_SCREEN = 7,
    PSD_BLEND_COLOR_DODGE = 8,
    PSD_BLEND_LINEAR_DODGE = 9,
    PSD_BLEND_OVERLAY = 10,
    PSD_BLEND_SOFT_LIGHT = 11,
    PSD_BLEND_HARD_LIGHT = 12,
    PSD_BLEND_VIVID_LIGHT = 13,
    PSD_BLEND_LINEAR_LIGHT = 14,
    PSD_BLEND_PIN_LIGHT = 15,
    PSD_BLEND_HARD_MIX = 16,
    PSD_BLEND_DIFFERENCE = 17,
    PSD_BLEND_EXCLUSION = 18,
    PSD_BLEND_HUE = 19,
    PSD_BLEND_SATURATION = 20,
    PSD_BLEND_COLOR = 21,
    PSD_BLEND_LUMINOSITY = 22,
    PSD_BLEND_PASS_THROUGH = 23,
    PSD_BLEND_DARKER_COLOR = 24,
    PSD_BLEND_LIGHTER_COLOR = 25,
    PSD_BLEND_SUBTRACT = 26,
    PSD_BLEND_DIVIDE = 27,
};

struct psd_layer_record {
    std::int32_t type;        // psd_layer_type
    std::int32_t top;         // document pixels; bottom and right exclusive
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
    std::int32_t width;       // of the pixel block: right - left
    std::int32_t height;      // bottom - top
    std::int32_t blend_mode;  // psd_blend_mode
    std::uint8_t opacity;     // 0 to 255
    std::uint8_t visible;     // non-zero when shown
    std::uint8_t reserved[2];
    // width x height pixels, top row first, rows adjacent, each 0xAARRGGBB (bytes B, G,
    // R, A in memory); null when the block is empty.
    std::uint32_t* pixels;
    std::int32_t name_length;  // in 16-bit units, without a terminator
    // UTF-16, every unit stored big-endian as in the file; a zero unit follows the name.
    std::uint16_t* name;
};

struct psd_document {
    std::uint32_t abi_version;  // PSD_ABI_VERSION
    std::uint32_t layer_record_size;  // sizeof(psd_layer_record) as the module was built
    std::int32_t width;
    std::int32_t height;
    char name[256];  // zero-terminated; PSD files carry no name, so it stays empty
    std::int32_t layer_count;
    psd_layer_record* layers;  // layer_count records, bottom layer first
    void* decoder_private;     // owned by the module; released by psd_image_free
};

// The two entry points the wrapper calls, by these names.
typedef std::int32_t (*psd_image_load_fn)(psd_document** document, const char* file_name);
typedef void (*psd_image_free_fn)(psd_document* document);
// Optional: as psd_image_load, refusing with PSD_ERR_BUDGET before decoding any pixel when
// the layers together hold more than max_pixels.
typedef std::int32_t (*psd_image_load_limited_fn)(psd_document** document, const char* file_name,
                                                  std::uint64_t max_pixels);

}  // extern "C"
