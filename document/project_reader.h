// Reading a project file into the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/attribute_list.h"
#include "document/sax_parser.h"
#include "platform/file_open.h"

class TSpriteDataModule;
class CImageCell;

// Files larger than this are not read.
constexpr std::int64_t kMaxProjectFileSize = 100000000;

// A texture of the project that could not be loaded; it stays in the document as a
// missing texture (no image, one empty cell) and its layers stay with it.
struct TextureLoadFailure {
    std::string path;   // as resolved for loading
    std::string error;

    friend bool operator==(const TextureLoadFailure&, const TextureLoadFailure&) = default;
};

// What an open reports besides the document it filled.
struct ProjectLoadResult {
    bool ok = false;     // the file was read and parsed to its end
    std::string error;   // when not ok: the file and the reason
    std::vector<TextureLoadFailure> texture_failures;
};

// The document the handlers fill during a read; null again once the read ends, however
// it ends.
extern TSpriteDataModule* SamlReadTarget;

// One attribute of the element being read: views into the parser's buffers (or the
// reader's converted copies), valid until the element's handler returns.
struct AttributeView {
    std::string_view name;
    std::string_view value;
};

// The attributes of one start tag, the tag's last attribute first.
class AttributeViews {
public:
    AttributeViews(const AttributeView* first, std::size_t count) : first_(first), count_(count) {}
    const AttributeView* begin() const { return first_; }
    const AttributeView* end() const { return first_ + count_; }
    // The value of the first attribute of that name, or null.
    const std::string_view* Find(std::string_view name) const {
        for (const AttributeView& a : *this)
            if (a.name == name)
                return &a.value;
        return nullptr;
    }

private:
    const AttributeView* first_;
    std::size_t count_;
};

class xmlHandler;
using HandlerStack = std::vector<std::unique_ptr<xmlHandler>>;  // the top last

// One element the reader understands, with the children it expects.
class xmlHandler {
public:
    virtual bool IsEndTag(std::string_view name) const;
    virtual ~xmlHandler() = default;
    // A handler for a child element, or null to skip it.
    virtual std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews& attributes);
    virtual bool HandleElement(std::string_view name, const AttributeViews& attributes);
    // At its own end tag the handler leaves the stack (and is destroyed); answers the top.
    virtual xmlHandler* OnEndTag(HandlerStack& stack, std::string_view name);
};

class CSAMLReader : public CSAXParser {
public:
    // Loads a resolved texture path into the document; the default is AddTexture.
    using TextureLoader = std::function<void(TSpriteDataModule& document, const std::string& path)>;

    explicit CSAMLReader(TSpriteDataModule* target = nullptr);
    ~CSAMLReader() override;

    // Reads the whole file into the document; true when it was parsed to its end. Message
    // texts (profile, version, text conversion) are thrown to the caller.
    bool Read(const std::string& path);
    // The same for a text held in memory, as if read from the file at path.
    bool ReadText(const char* data, std::size_t size, const std::string& path);
    bool Open(const std::string& path);
    void Close();
    void ClearHandlers();

    void InstallHandlers() override;
    void OnStartElement(const std::string& name, const AttributeList& attributes) override;
    void OnEndElement(const std::string& name) override;
    // The same events straight from the parser's buffers; the values pass through the
    // text conversion first, whose failure throws the message text.
    void StartElement(const char* name, const char** attributes);
    void EndElement(std::string_view name);

    const std::string& ErrorText() const { return error_; }
    const std::vector<TextureLoadFailure>& TextureFailures() const { return texture_failures_; }
    void SetTextureLoader(TextureLoader loader) { loader_ = std::move(loader); }

    // For the handlers.
    TSpriteDataModule& Target() const { return *target_; }
    const std::string& ProjectPath() const { return path_; }
    void LoadTexture(std::string resolvedPath);

private:
    bool Fail(const std::string& reason);
    void Start(std::string_view name, const AttributeViews& attributes);

    quill::UniqueFd stream_;
    std::string path_;

    xmlHandler* current_ = nullptr;
    HandlerStack handlers_;
    std::vector<AttributeView> views_;    // reused from tag to tag
    std::vector<std::string> converted_;  // values that needed the text conversion
    TSpriteDataModule* target_;
    TextureLoader loader_;
    std::string error_;
    std::vector<TextureLoadFailure> texture_failures_;
};

// The path a texture loads from: made absolute against the project file's folder when
// that folder exists, lexically (the working folder never changes); else unchanged.
void ResolveTexturePath(std::string& out, std::string_view texturePath, const std::string& projectPath);

// An unsigned hexadecimal number, optional 0x; 0 when unreadable or beyond 32 bits.
std::uint32_t TextToColour(const std::string& text);

// A decimal integer as a text stream reads it (leading white space, optional sign,
// digits up to the first other character); nothing readable gives 0, a number beyond 32
// bits the nearest 32-bit limit.
std::int32_t ReadInt32(std::string_view text);
