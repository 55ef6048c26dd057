// Writing the document as a project file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "document/attribute_list.h"
#include "document/xml_write.h"

class TSpriteDataModule;
struct AnimationSequenceItem;

// A save that did not put a complete file in place; the old file is untouched.
class ProjectSaveError : public std::runtime_error {
public:
    explicit ProjectSaveError(const std::string& text) : std::runtime_error(text) {}
};

// "0x" and eight upper-case hexadecimal digits of 0xAARRGGBB.
void ColourToText(std::string& out, std::uint32_t colour);

// The path with its extension made ".saml" (letter case counts).
std::string ForceProjectExtension(const std::string& path);

// Writes the whole document to path (extension forced) through a temporary file that
// replaces the target only when complete, and answers the path written. A file that
// cannot be created or written throws ProjectSaveError, a failed text conversion its
// message text; either way the old file and the document's file name stay unchanged.
std::string SaveProject(TSpriteDataModule& document, const std::string& path);
// The same through a given writer (tests inject failures with one).
std::string SaveProject(TSpriteDataModule& document, const std::string& path, CSAMLWrite& writer);

// The keyframe element of one key.
void WriteKeyFrame(CSAMLWrite& writer, const AnimationSequenceItem& key);
