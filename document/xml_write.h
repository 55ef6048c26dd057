// A small streaming XML writer (one element per line, CR LF) and the project vocabulary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/attribute_list.h"
#include "platform/file_save.h"

// Positions in ElementNameTable.
enum SamlElement : std::int32_t {
    kElemSaml = 0,
    kElemTextures = 1,
    kElemTexture = 2,
    kElemCells = 3,
    kElemCell = 4,
    kElemAnimations = 5,
    kElemAnimation = 6,
    kElemSprites = 7,
    kElemSprite = 8,
    kElemKeyframes = 9,
    kElemKeyframe = 10,
    kElemMarkers = 11,
    kElemMarker = 12,
    kElemCount = 13,
};

// Positions in AttributeNameTable.
enum SamlAttribute : std::int32_t {
    kAttrSrc = 0,
    kAttrAlt = 1,
    kAttrNumber = 2,
    kAttrU = 3,
    kAttrV = 4,
    kAttrWidth = 5,
    kAttrHeight = 6,
    kAttrPalette = 7,
    kAttrTransparent = 8,
    kAttrName = 9,
    kAttrSrcImage = 10,
    kAttrSrcCell = 11,
    kAttrFrame = 12,
    kAttrVisible = 13,
    kAttrBlendRate = 14,
    kAttrX = 15,
    kAttrY = 16,
    kAttrPivotX = 17,
    kAttrPivotY = 18,
    kAttrRot = 19,
    kAttrSrcAnimation = 20,
    kAttrOffsetX = 21,
    kAttrOffsetY = 22,
    kAttrOffsetFrame = 23,
    kAttrScene = 24,
    kAttrLock = 25,
    kAttrHFlip = 26,
    kAttrVFlip = 27,
    kAttrTag = 28,
    kAttrTlColor = 29,
    kAttrTrColor = 30,
    kAttrBlColor = 31,
    kAttrBrColor = 32,
    kAttrType = 33,
    kAttrProfile = 34,
    kAttrVersion = 35,
    kAttrHandlingType = 36,
    kAttrDrawOp = 37,
    kAttrInterpolationFilter = 38,
    kAttrCount = 39,
};

extern const char* const ElementNameTable[kElemCount];
extern const char* const AttributeNameTable[kAttrCount];

using AttributePair = std::pair<std::string, std::string>;

// Writes into a temporary file beside the target and puts it in the target's place only
// when Close finds every write succeeded, so an old file survives any failed save.
class CXMLWrite {
public:
    CXMLWrite() = default;
    CXMLWrite(const CXMLWrite&) = delete;
    CXMLWrite& operator=(const CXMLWrite&) = delete;
    // Without a successful Close the temporary file is removed and the target untouched.
    virtual ~CXMLWrite();

    // Closes (and commits) a file still open first. False when the temporary file cannot
    // be created; then nothing is written, the path is not taken and ErrorText says why.
    bool Open(const std::string& path);
    // Ends every open element, innermost first, and puts the file in place. False when
    // any write, the flush or the rename failed: the target is then left as it was.
    bool Close();
    // Drops the file being written; the target stays as it was.
    void Abandon();

    void BeginElement(const std::string& name, const AttributeList* attributes = nullptr);
    void EmptyElement(const std::string& name, const AttributeList* attributes = nullptr);
    // Does nothing when no element is open.
    void EndElement();
    // Appends the name and the attributes to the line being assembled.
    void WriteNameAndAttributes(const std::string& name, const AttributeList* attributes);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    const std::vector<std::string>& OpenElements() const { return open_elements_; }
    // The first failure since Open, for the message of a failed save; empty when none.
    const std::string& ErrorText() const { return error_; }
    // Lowers the most bytes the file may take; a file that would grow past it fails like a
    // failed write, so the target stays as it was. Kept across Open.
    void LimitSize(std::int64_t bytes) {
        if (size_limit_ < 0 || bytes < size_limit_)
            size_limit_ = bytes;
    }

protected:
    // Writes one whole line; false on failure. A seam for tests that inject failures.
    virtual bool WriteBytes(const char* data, std::size_t size);
    std::unique_ptr<quill::TFileSave> file_;

private:
    void WriteLine(std::string& line);
    void Fail(const std::string& what, int errorNumber);

    std::string line_;
    std::string path_;
    std::vector<std::string> open_elements_;
    std::string error_;
    bool failed_ = false;
    std::int64_t written_ = 0;
    std::int64_t size_limit_ = -1;  // none
};

class CSAMLWrite : public CXMLWrite {};

// The table's name, or the empty text for an index outside it.
void ElementName(std::string& out, std::int32_t index);
void AttributeName(std::string& out, std::int32_t index);

void SetIntAttribute(AttributePair& pair, std::int32_t index, std::int32_t value);
// Throws the conversion-failure message text when the text cannot be made UTF-8.
void SetStringAttribute(AttributePair& pair, std::int32_t index, const std::string& value);
void SetBoolAttribute(AttributePair& pair, std::int32_t index, bool value);
// %g with six significant digits and a point, whatever the locale.
void SetDoubleAttribute(AttributePair& pair, std::int32_t index, double value);
void EncodeUtf8InPlace(std::string& text);

void EmptyElementById(CXMLWrite& writer, std::int32_t index, const AttributeList* attributes = nullptr);
void BeginElementById(CXMLWrite& writer, std::int32_t index, const AttributeList* attributes = nullptr);

// The texture path as stored: relative to the writer's file's folder (paths without drive
// letters always share the empty drive part), with forward slashes.
void MakeSavePath(const CXMLWrite& writer, std::string& out, const std::string& texturePath);
void ReplaceChar(std::string& text, char oldChar, char newChar);

// Escapes an attribute value: & < " as entity references, TAB LF CR as character
// references so that the parser's normalisation gives them back.
void EscapeAttributeValue(std::string& out, const std::string& value);

// Pushes a pair at the front of a list, as attribute lists are built back to front.
inline AttributePair& PushFrontPair(AttributeList& list) {
    list.emplace_front();
    return list.front();
}

// Paths of project files and their textures, lexically, without touching the file system
// (except for the working folder that makes a relative path absolute).
namespace projectpath {

// Removes "." components, empty components and ".." against the folder before it (".."
// at the root stays at the root).
std::string LexicallyNormal(std::string path);
// An absolute path made from the working folder when the path is relative, normalised.
std::string Absolute(const std::string& path);
// The folder part with its trailing "/", or empty when the path has no "/".
std::string FolderWithSlash(const std::string& path);

}  // namespace projectpath
