// The decoder behind the module's entry points, callable on bytes in memory so that the
// tests and the fuzz target reach it without going through a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psd/psd_abi.h"

namespace psd {

// Caps applied before any allocation: one layer may hold at most this many pixels.
constexpr std::uint64_t max_layer_pixels = std::uint64_t(1) << 28;
// What the layers of one document may hold together when the caller sets no bound (the
// image library's wrapper passes the pixel budget left to its operation).
constexpr std::uint64_t default_max_pixels = std::uint64_t(1) << 29;
// The format itself allows no wider or taller document.
constexpr std::uint32_t max_document_side = 30000;
// Layer edges beyond this magnitude are refused, so later arithmetic on them (halving,
// offsetting by half the document) cannot overflow 32 bits.
constexpr std::int64_t max_layer_coordinate = std::int64_t(1) << 30;

// Decodes a whole file image. On success *out owns a document to release with
// FreeDocument; on failure *out stays null and a psd_status other than PSD_OK returns.
// max_pixels bounds the layers' pixels together (PSD_ERR_BUDGET past it), checked from the
// layer records before any channel is decompressed.
std::int32_t DecodeDocument(const std::uint8_t* data, std::size_t size, psd_document** out,
                            std::uint64_t max_pixels = default_max_pixels);

// Reads the file and decodes it; same results as DecodeDocument, plus the open and read
// failures.
// Only a regular file is read; a named pipe or device is refused without blocking.
std::int32_t LoadDocumentFile(const char* path, psd_document** out,
                              std::uint64_t max_pixels = default_max_pixels);

void FreeDocument(psd_document* document);

// Tests: channels are decoded in pieces of this many bytes (rounded down to even) instead
// of a megabyte, so that piece seams fall inside rows and samples; below 2 restores the
// default.
void SetPieceBytesForTesting(std::size_t bytes);

}  // namespace psd
