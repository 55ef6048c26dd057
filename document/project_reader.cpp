#include "document/project_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cstring>
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/animation.h"
#include "document/animations.h"
#include "document/keyframe_properties.h"
#include "document/sprite_colored_polygon.h"
#include "document/sprite_data_module.h"
#include "document/sprite_image_cell.h"
#include "document/texture_list.h"
#include "document/xml_write.h"
#include "imagelib/image.h"
#include "imagelib/pixel_budget.h"
#include "imagelib/properties.h"
#include "imagelib/text.h"
#include "platform/message_text.h"

TSpriteDataModule* SamlReadTarget = nullptr;

namespace {

bool IsStreamSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Owned(const std::string_view* text) { return text ? std::string(*text) : std::string(); }

// A key-frame attribute with the loader that takes it: the key's own table first, else
// the attribute table. Found by one short scan instead of two table look-ups.
struct KeyAttribute {
    std::string name;
    const quill::CPropertyLoaderBase* item;
    const quill::CPropertyLoaderBase* attribute;
};

const KeyAttribute* FindKeyAttribute(std::string_view name) {
    static const std::vector<KeyAttribute> table = [] {
        std::vector<KeyAttribute> t;
        for (const auto& [n, loader] : AnimationSequenceItemProperties)
            t.push_back({n, loader.get(), nullptr});
        for (const auto& [n, loader] : AnimationAttributeProperties)
            if (!AnimationSequenceItemProperties.Find(n))
                t.push_back({n, nullptr, loader.get()});
        return t;
    }();
    for (const KeyAttribute& k : table)
        if (k.name == name)
            return &k;
    return nullptr;
}

// ---- handlers ----

class samlHandeler;

class rootHandeler : public xmlHandler {
public:
    std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews& attributes) override;
    xmlHandler* OnEndTag(HandlerStack&, std::string_view) override { return this; }

    explicit rootHandeler(CSAMLReader& reader) : reader_(reader) {}

private:
    CSAMLReader& reader_;
};

class texturesHandler : public xmlHandler {
public:
    explicit texturesHandler(CSAMLReader& reader) : reader_(reader) {}
    bool IsEndTag(std::string_view name) const override { return name == "textures"; }
    bool HandleElement(std::string_view name, const AttributeViews& attributes) override {
        if (name != "texture")
            return false;
        const std::string_view* src = attributes.Find("src");
        if (!src)
            return false;
        std::string resolved;
        ResolveTexturePath(resolved, *src, reader_.ProjectPath());
        reader_.LoadTexture(std::move(resolved));
        return true;
    }

private:
    CSAMLReader& reader_;
};

// Appends items read in any order to a list kept sorted by frame, one per frame, with the
// last one read for a frame winning: as inserting each in turn, without the quadratic cost
// of inserting into the middle of a long list.
template <typename T>
void MergeByFrame(std::vector<T>& sorted, std::vector<T>& added) {
    if (added.empty())
        return;
    sorted.insert(sorted.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    added.clear();
    std::stable_sort(sorted.begin(), sorted.end(), [](const T& a, const T& b) { return a.frame < b.frame; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i + 1 < sorted.size() && sorted[i + 1].frame == sorted[i].frame)
            continue;
        if (out != i)
            sorted[out] = std::move(sorted[i]);
        ++out;
    }
    sorted.erase(sorted.begin() + std::ptrdiff_t(out), sorted.end());
}

// Collects the markers of one block into the animation's list of markers read so far;
// they are sorted into the animation once, at its end tag, however many blocks it has.
class markersHandler : public xmlHandler {
public:
    explicit markersHandler(std::vector<FrameMarker>& read) : read_(read) {}
    bool IsEndTag(std::string_view name) const override { return name == "markers"; }
    bool HandleElement(std::string_view name, const AttributeViews& attributes) override {
        if (name != "marker")
            return false;
        const std::string_view* frame = attributes.Find("frame");
        read_.emplace_back(Owned(attributes.Find("type")), Owned(attributes.Find("name")),
                           frame ? ReadInt32(*frame) : 0);
        return true;
    }

private:
    std::vector<FrameMarker>& read_;
};

class spriteHandler : public xmlHandler {
public:
    spriteHandler(CSAMLReader& reader, CSpriteAnimation& animation, std::int32_t kind,
                  const AttributeViews& attributes)
        : reader_(reader), animation_(animation), kind_(kind) {
        attributes_.reserve(std::size_t(attributes.end() - attributes.begin()));
        for (const AttributeView& a : attributes)
            attributes_.emplace_back(a.name, a.value);
    }
    bool IsEndTag(std::string_view name) const override { return name == "sprite"; }

    bool HandleElement(std::string_view name, const AttributeViews& attributes) override {
        if (name != "keyframe")
            return false;
        AnimationSequenceItem key;
        for (const AttributeView& a : attributes) {
            const KeyAttribute* k = FindKeyAttribute(a.name);
            if (!k)
                continue;  // no table knows it
            if (k->item)
                k->item->Load(&key, a.value);
            else
                k->attribute->Load(&key.attribute, a.value);
        }
        if (!sprite_)
            MakeSprite(key);
        if (sprite_)
            keys_.push_back(key);
        return true;
    }

    xmlHandler* OnEndTag(HandlerStack& stack, std::string_view name) override {
        if (IsEndTag(name) && sprite_) {
            MergeByFrame(sprite_->keys.items, keys_);
            animation_.children.push_back(std::move(sprite_));
        }
        return xmlHandler::OnEndTag(stack, name);
    }

private:
    void MakeSprite(const AnimationSequenceItem& key) {
        const TRect& rect = key.attribute.rect;
        if (kind_ == kSpriteImageCell) {
            const auto src = std::find_if(attributes_.begin(), attributes_.end(),
                                          [](const auto& a) { return a.first == "src_image"; });
            CImageCell* texture =
                reader_.Target().Textures.FindByFileName(src != attributes_.end() ? src->second : std::string());
            if (!texture)
                return;
            sprite_ = std::make_unique<CSpriteImageCell>(key.frame, rect, texture, 0);
        } else {
            sprite_ = std::make_unique<CSpriteColoredPolygon>(key.frame, rect);
        }
        for (const auto& [attrName, value] : attributes_)
            sprite_->SetProperty(attrName, value);
    }

    CSAMLReader& reader_;
    CSpriteAnimation& animation_;
    std::int32_t kind_;
    std::vector<std::pair<std::string, std::string>> attributes_;  // the tag's last first
    std::unique_ptr<CSpriteBase> sprite_;
    std::vector<AnimationSequenceItem> keys_;  // merged into the sprite at its end tag
};

class spritesHandler : public xmlHandler {
public:
    spritesHandler(CSAMLReader& reader, CSpriteAnimation& animation) : reader_(reader), animation_(animation) {}
    bool IsEndTag(std::string_view name) const override { return name == "sprites"; }
    std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews& attributes) override {
        if (name != "sprite")
            return nullptr;
        std::int32_t kind = 0;
        for (const AttributeView& a : attributes) {
            if (a.name != "type")
                continue;
            if (a.value == "cell")
                kind = kSpriteImageCell;
            else if (a.value == "polygon")
                kind = kSpriteColoredPolygon;
            if (kind)
                break;
        }
        if (!kind)
            return nullptr;
        return std::make_unique<spriteHandler>(reader_, animation_, kind, attributes);
    }

private:
    CSAMLReader& reader_;
    CSpriteAnimation& animation_;
};

class animationsHandler;

class animationHandler : public xmlHandler {
public:
    animationHandler(CSAMLReader& reader, animationsHandler& parent, std::unique_ptr<CSpriteAnimation> animation)
        : reader_(reader), parent_(parent), animation_(std::move(animation)) {}
    bool IsEndTag(std::string_view name) const override { return name == "animation"; }
    std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews&) override {
        if (name == "sprites")
            return std::make_unique<spritesHandler>(reader_, *animation_);
        if (name == "markers")
            return std::make_unique<markersHandler>(markers_);
        return nullptr;
    }
    xmlHandler* OnEndTag(HandlerStack& stack, std::string_view name) override;

private:
    CSAMLReader& reader_;
    animationsHandler& parent_;
    std::unique_ptr<CSpriteAnimation> animation_;
    std::vector<FrameMarker> markers_;  // in the order read, merged at the end tag
};

class animationsHandler : public xmlHandler {
public:
    explicit animationsHandler(CSAMLReader& reader) : reader_(reader) {}
    bool IsEndTag(std::string_view name) const override { return name == "animations"; }
    std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews& attributes) override {
        if (name != "animation")
            return nullptr;
        const std::string_view* width = attributes.Find("width");
        const std::string_view* height = attributes.Find("height");
        // Kept as the file says, also beyond what the editor can export: saved back unchanged.
        const std::int32_t w = width ? ReadInt32(*width) : 0;
        const std::int32_t h = height ? ReadInt32(*height) : 0;
        auto animation =
            std::make_unique<CSpriteAnimation>(Owned(attributes.Find("name")), TRect(0, 0, w, h), false);
        return std::make_unique<animationHandler>(reader_, *this, std::move(animation));
    }
    xmlHandler* OnEndTag(HandlerStack& stack, std::string_view name) override {
        if (IsEndTag(name)) {
            // Appended directly: names already taken are kept as they are in the file.
            CAnimations& list = reader_.Target().Animations;
            for (auto& animation : animations_) {
                list.animations.push_back(std::move(animation));
                list.current = list.animations.back().get();
            }
            animations_.clear();
        }
        return xmlHandler::OnEndTag(stack, name);
    }
    void Adopt(std::unique_ptr<CSpriteAnimation> animation) { animations_.push_back(std::move(animation)); }

private:
    CSAMLReader& reader_;
    std::vector<std::unique_ptr<CSpriteAnimation>> animations_;
};

xmlHandler* animationHandler::OnEndTag(HandlerStack& stack, std::string_view name) {
    if (IsEndTag(name) && animation_) {
        MergeByFrame(animation_->markers, markers_);
        parent_.Adopt(std::move(animation_));
    }
    return xmlHandler::OnEndTag(stack, name);
}

class samlHandeler : public xmlHandler {
public:
    explicit samlHandeler(CSAMLReader& reader) : reader_(reader) {}
    std::unique_ptr<xmlHandler> StartChild(std::string_view name, const AttributeViews&) override {
        if (name == "textures")
            return std::make_unique<texturesHandler>(reader_);
        if (name == "animations")
            return std::make_unique<animationsHandler>(reader_);
        return nullptr;
    }

private:
    CSAMLReader& reader_;
};

std::unique_ptr<xmlHandler> rootHandeler::StartChild(std::string_view name, const AttributeViews& attributes) {
    if (name != "saml")
        return nullptr;
    // In list order, the tag's last attribute first.
    for (const auto& [attrName, value] : attributes) {
        if (attrName == "profile") {
            if (ReadInt32(value) != 1)
                throw MessageText("サポートされていないプロファイルです");
        } else if (attrName == "version") {
            double version = 0.0;
            quill::CPropertyLoaderBase::StringToDouble(value, version);
            if (version != 1.0)
                throw MessageText("サポートされていないフォーマットバージョンです");
        }
    }
    return std::make_unique<samlHandeler>(reader_);
}

}  // namespace

// ---- base handler ----

bool xmlHandler::IsEndTag(std::string_view) const { return true; }

std::unique_ptr<xmlHandler> xmlHandler::StartChild(std::string_view, const AttributeViews&) { return nullptr; }

bool xmlHandler::HandleElement(std::string_view, const AttributeViews&) { return false; }

xmlHandler* xmlHandler::OnEndTag(HandlerStack& stack, std::string_view name) {
    if (IsEndTag(name) && !stack.empty())
        stack.pop_back();  // destroys this handler: no member is touched after it
    return stack.empty() ? nullptr : stack.back().get();
}

// ---- reader ----

CSAMLReader::CSAMLReader(TSpriteDataModule* target)
    : CSAXParser(nullptr, true), target_(target ? target : SpriteDataModule) {
    // The base installed its own handlers while it was being built.
    InstallHandlers();
}

CSAMLReader::~CSAMLReader() {
    Close();
    ClearHandlers();
}

bool CSAMLReader::Fail(const std::string& reason) {
    error_ = path_ + ": " + reason;
    return false;
}

bool CSAMLReader::Open(const std::string& path) {
    Close();
    // Non-blocking, so a FIFO cannot hang the open; it is refused below as no regular file.
    quill::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return false;
    stream_ = std::move(fd);
    path_ = path;
    return true;
}

void CSAMLReader::Close() { stream_.reset(); }

void CSAMLReader::ClearHandlers() {
    current_ = nullptr;
    // The top first: a handler never outlives the one below it.
    while (!handlers_.empty())
        handlers_.pop_back();
}

namespace {

// Points the global read target at the document for one read, and clears it when the
// read ends, by exception too.
class ReadTargetScope {
public:
    explicit ReadTargetScope(TSpriteDataModule* target) { SamlReadTarget = target; }
    ReadTargetScope(const ReadTargetScope&) = delete;
    ReadTargetScope& operator=(const ReadTargetScope&) = delete;
    ~ReadTargetScope() { SamlReadTarget = nullptr; }
};

// Closes the reader's file when the read leaves, on every path.
class CloseOnExit {
public:
    explicit CloseOnExit(CSAMLReader& reader) : reader_(reader) {}
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;
    ~CloseOnExit() { reader_.Close(); }

private:
    CSAMLReader& reader_;
};

}  // namespace

bool CSAMLReader::Read(const std::string& path) {
    error_.clear();
    texture_failures_.clear();
    const ReadTargetScope targetScope(target_);
    if (!target_) {
        error_ = path + ": no document to read into";
        return false;
    }
    const CloseOnExit closeScope(*this);
    if (!Open(path)) {
        const int e = errno;
        path_ = path;
        return Fail(std::string("cannot be opened: ") + std::strerror(e));
    }
    struct stat info {};
    if (::fstat(stream_.get(), &info) != 0) {
        const int e = errno;
        return Fail(std::string("cannot be read: ") + std::strerror(e));
    }
    if (!S_ISREG(info.st_mode))
        return Fail(S_ISDIR(info.st_mode) ? "is a folder, not a project file" : "is not a regular file");
    if (info.st_size > kMaxProjectFileSize)
        return Fail("is larger than 100000000 bytes");
    // Read in pieces up to the first zero byte, where the parsed text ends anyway, and never
    // past the size found above (the file may grow meanwhile).
    const std::size_t size = std::size_t(info.st_size);
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string text;
    text.reserve(size);  // at most the size limit: no copy as the pieces arrive
    while (text.size() < size) {
        const std::size_t start = text.size();
        const std::size_t want = std::min(kPiece, size - start);
        text.resize(start + want);
        const ssize_t n = ::read(stream_.get(), text.data() + start, want);
        if (n < 0 && errno == EINTR) {
            text.resize(start);
            continue;
        }
        if (n < 0) {
            const int e = errno;
            return Fail(std::string("cannot be read: ") + std::strerror(e));
        }
        text.resize(start + std::size_t(n));
        if (n == 0)
            break;  // the file shrank meanwhile: parse what is there
        if (std::memchr(text.data() + start, '\0', std::size_t(n)))
            break;
    }
    Close();
    return ReadText(text.data(), text.size(), path);
}

bool CSAMLReader::ReadText(const char* data, std::size_t size, const std::string& path) {
    // Every texture of one project shares one budget of decoded pixels.
    quill::CPixelBudgetScope budget;
    path_ = path;
    if (!target_)
        return false;
    const ReadTargetScope targetScope(target_);
    ClearHandlers();
    handlers_.push_back(std::make_unique<rootHandeler>(*this));
    current_ = handlers_.back().get();
    // Up to the first zero byte, as a text.
    const void* zero = size ? std::memchr(data, '\0', size) : nullptr;
    const std::size_t length = zero ? std::size_t(static_cast<const char*>(zero) - data) : size;
    Reset();
    if (CSAXParser::Parse(data, length, true) != 1)
        return Fail("not a well-formed project file: " + CSAXParser::ErrorText() + " at line " +
                    std::to_string(ErrorLine()));
    return true;
}

namespace {

CSAMLReader* Reader(void* userData) { return static_cast<CSAMLReader*>(static_cast<CSAXParser*>(userData)); }

void XMLCALL ReaderStartElement(void* u, const XML_Char* name, const XML_Char** attributes) {
    CSAMLReader* r = Reader(u);
    r->Guard([&] { r->StartElement(name, attributes); });
}

void XMLCALL ReaderEndElement(void* u, const XML_Char* name) {
    CSAMLReader* r = Reader(u);
    r->Guard([&] { r->EndElement(name); });
}

// The reader has no use for text between tags; a default handler stays installed so
// that entity references in content remain unexpanded.
void XMLCALL IgnoreText(void*, const XML_Char*, int) {}

}  // namespace

void CSAMLReader::InstallHandlers() {
    CSAXParser::InstallHandlers();
    if (!parser_)
        return;
    XML_SetElementHandler(parser_, ReaderStartElement, ReaderEndElement);
    XML_SetCharacterDataHandler(parser_, IgnoreText);
    XML_SetDefaultHandler(parser_, IgnoreText);
}

void CSAMLReader::StartElement(const char* name, const char** attributes) {
    std::size_t count = 0;
    if (attributes)
        while (attributes[2 * count] && attributes[2 * count + 1])
            ++count;
    views_.resize(count);
    if (converted_.size() < count)
        converted_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* value = attributes[2 * i + 1];
        // Plain ASCII comes back from the conversion unchanged: used in place.
        const char* v = value;
        while (static_cast<unsigned char>(*v) - 1u < 0x7Fu)
            ++v;
        std::string_view text(value, std::size_t(v - value));
        if (*v != '\0') {
            std::u16string wide;
            if (!quill::ToWideString(wide, value, true) || !quill::ToMultiByteString(converted_[i], wide, false))
                throw MessageText("文字コードの変換に失敗しました");
            text = converted_[i];
        }
        views_[count - 1 - i] = AttributeView{attributes[2 * i], text};
    }
    Start(name, AttributeViews(views_.data(), count));
}

void CSAMLReader::OnStartElement(const std::string& name, const AttributeList& attributes) {
    std::vector<AttributeView> views;
    for (const auto& [attrName, value] : attributes)
        views.push_back(AttributeView{attrName, value});
    Start(name, AttributeViews(views.data(), views.size()));
}

void CSAMLReader::Start(std::string_view name, const AttributeViews& attributes) {
    if (!current_)
        return;
    std::unique_ptr<xmlHandler> child = current_->StartChild(name, attributes);
    if (child) {
        handlers_.push_back(std::move(child));
        current_ = handlers_.back().get();
    } else {
        current_->HandleElement(name, attributes);
    }
}

void CSAMLReader::EndElement(std::string_view name) {
    if (current_)
        current_ = current_->OnEndTag(handlers_, name);
}

void CSAMLReader::OnEndElement(const std::string& name) { EndElement(name); }

void CSAMLReader::LoadTexture(std::string resolvedPath) {
    std::string error;
    try {
        if (resolvedPath.size() >= std::size_t(PATH_MAX)) {
            // No file can be opened by this name: missing at once, whatever its length.
            error = std::strerror(ENAMETOOLONG);
        } else if (loader_) {
            loader_(*target_, resolvedPath);
            return;
        } else if (struct stat info {}; ::stat(resolvedPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            // A FIFO or device named like an image would block or never end: refused unread.
            error = "not a regular file";
        } else {
            target_->Textures.AddTexture(resolvedPath);
            return;
        }
    } catch (const quill::CErrCodeException& e) {
        error = e.GetText();
    } catch (const std::exception& e) {
        error = e.what();
    }
    texture_failures_.push_back({resolvedPath, error});
    // Kept without an image: its layers are read and stay (drawing nothing), and a save
    // writes texture and layers back instead of deleting them.
    target_->Textures.AddMissingTexture(std::move(resolvedPath));
}

// ---- values ----

void ResolveTexturePath(std::string& out, std::string_view texturePath, const std::string& projectPath) {
    const std::string folder = projectpath::FolderWithSlash(projectPath);
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        out = texturePath;
        return;
    }
    // One copy of the path, normalised in place: a long path costs its length once.
    std::string joined;
    if (texturePath.empty() || texturePath[0] != '/') {
        joined = projectpath::Absolute(folder);
        joined += '/';
    }
    joined += texturePath;
    out = projectpath::LexicallyNormal(std::move(joined));
}

std::uint32_t TextToColour(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsStreamSpace(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + std::uint64_t(digit);
        if (value > 0xFFFFFFFFu)
            return 0;
        any = true;
    }
    return any ? std::uint32_t(value) : 0;
}

std::int32_t ReadInt32(std::string_view text) {
    int value = 0;
    quill::CPropertyLoaderBase::StringToInt(text, value);
    return value;
}
