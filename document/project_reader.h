// Reading a project file into the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "document/attribute_list.h"
#include "document/sax_parser.h"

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

// The document the handlers fill during a read.
extern TSpriteDataModule* SamlReadTarget;

class xmlHandler;
using HandlerStack = std::list<std::unique_ptr<xmlHandler>>;  // the top first

// One element the reader understands, with the children it expects.
class xmlHandler {
public:
    virtual bool IsEndTag(const std::string& name) const;
    virtual ~xmlHandler() = default;
    // A handler for a child element, or null to skip it.
    virtual std::unique_ptr<xmlHandler> StartChild(const std::string& name, const AttributeList& attributes);
    virtual bool HandleElement(const std::string& name, const AttributeList& attributes);
    // At its own end tag the handler leaves the stack (and is destroyed); answers the top.
    virtual xmlHandler* OnEndTag(HandlerStack& stack, const std::string& name);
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

    void OnStartElement(const std::string& name, const AttributeList& attributes) override;
    void OnEndElement(const std::string& name) override;

    const std::string& ErrorText() const { return error_; }
    const std::vector<TextureLoadFailure>& TextureFailures() const { return texture_failures_; }
    void SetTextureLoader(TextureLoader loader) { loader_ = std::move(loader); }

    // For the handlers.
    TSpriteDataModule& Target() const { return *target_; }
    const std::string& ProjectPath() const { return path_; }
    void LoadTexture(const std::string& resolvedPath);

private:
    bool Fail(const std::string& reason);

    int stream_ = -1;
    std::string path_;
    xmlHandler* current_ = nullptr;
    HandlerStack handlers_;
    TSpriteDataModule* target_;
    TextureLoader loader_;
    std::string error_;
    std::vector<TextureLoadFailure> texture_failures_;
};

// The path a texture loads from: made absolute against the project file's folder when
// that folder exists, lexically (the working folder never changes); else unchanged.
void ResolveTexturePath(std::string& out, const std::string& texturePath, const std::string& projectPath);

// An unsigned hexadecimal number, optional 0x; 0 when unreadable or beyond 32 bits.
std::uint32_t TextToColour(const std::string& text);

// A decimal integer as a text stream reads it (leading white space, optional sign,
// digits up to the first other character); nothing readable, or a number beyond 32
// bits, gives 0.
std::int32_t ReadInt32(const std::string& text);
