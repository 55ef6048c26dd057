#include "document/xml_write.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imagelib/properties.h"
#include "imagelib/text.h"
#include "platform/message_text.h"

const char* const ElementNameTable[kElemCount] = {
    "saml",     "textures", "texture",   "cells",    "cell",     "animations", "animation",
    "sprites",  "sprite",   "keyframes", "keyframe", "markers",  "marker",
};

const char* const AttributeNameTable[kAttrCount] = {
    "src",           "alt",        "number",       "u",       "v",        "width",    "height",
    "palette",       "transparent", "name",        "src_image", "src_cell", "frame",   "visible",
    "blend_rate",    "x",          "y",            "pivotX",  "pivotY",   "rot",      "src_animation",
    "offsetX",       "offsetY",    "offset_frame", "scene",   "lock",     "hflip",    "vflip",
    "tag",           "tl_color",   "tr_color",     "bl_color", "br_color", "type",    "profile",
    "version",       "handling_type", "draw_op",   "interpolation_filter",
};

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
const char kConversionFailed[] = "文字コードの変換に失敗しました";

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 128)
            return false;
    return true;
}

}  // namespace

// ---- the writer ----

CXMLWrite::~CXMLWrite() { Abandon(); }

void CXMLWrite::Fail(const std::string& what, int errorNumber) {
    if (failed_)
        return;
    failed_ = true;
    error_ = what;
    if (errorNumber)
        error_ += std::string(": ") + std::strerror(errorNumber);
}

bool CXMLWrite::Open(const std::string& path) {
    Close();
    error_.clear();
    failed_ = false;
    written_ = 0;
    try {
        file_ = std::make_unique<quill::TFileSave>(path);
    } catch (const quill::SaveError& e) {
        failed_ = true;
        error_ = e.Text();
        return false;
    }
    path_ = path;
    open_elements_.clear();
    std::string line = kDeclaration;
    WriteLine(line);
    return true;
}

bool CXMLWrite::Close() {
    if (!file_)
        return !failed_;
    while (!open_elements_.empty())
        EndElement();
    std::unique_ptr<quill::TFileSave> file = std::move(file_);
    if (!failed_) {
        try {
            file->Commit();
        } catch (const quill::SaveError& e) {
            Fail(e.Text(), 0);
        }
    }
    return !failed_;
}

void CXMLWrite::Abandon() {
    file_.reset();
    open_elements_.clear();
}

bool CXMLWrite::WriteBytes(const char* data, std::size_t size) {
    return file_ && file_->TryWrite(data, size);
}

void CXMLWrite::WriteLine(std::string& line) {
    if (!file_ || failed_)
        return;
    line += "\r\n";
    if (size_limit_ >= 0 && written_ + std::int64_t(line.size()) > size_limit_) {
        Fail("Cannot write " + path_ + ": the file would be larger than " + std::to_string(size_limit_) +
                 " bytes, more than can be opened again",
             0);
        return;
    }
    errno = 0;
    if (!WriteBytes(line.data(), line.size())) {
        const int error = errno;
        Fail(quill::SaveFailureText(path_, quill::SaveReason(error ? error : EIO)), 0);
    }
    written_ += std::int64_t(line.size());
}

void CXMLWrite::WriteNameAndAttributes(const std::string& name, const AttributeList* attributes) {
    std::string line = name;
    if (attributes) {
        for (const auto& [attrName, value] : *attributes) {
            line += ' ';
            line += attrName;
            line += "=\"";
            EscapeAttributeValue(line, value);
            line += '"';
        }
    }
    line_ += line;
}

void CXMLWrite::BeginElement(const std::string& name, const AttributeList* attributes) {
    // Assembled in full first, so a line is never written in part.
    line_.clear();
    line_ += '<';
    WriteNameAndAttributes(name, attributes);
    line_ += ">";
    open_elements_.push_back(name);
    WriteLine(line_);
}

void CXMLWrite::EmptyElement(const std::string& name, const AttributeList* attributes) {
    line_.clear();
    line_ += '<';
    WriteNameAndAttributes(name, attributes);
    line_ += " />";
    WriteLine(line_);
}

void CXMLWrite::EndElement() {
    if (open_elements_.empty())
        return;
    std::string line = "</" + open_elements_.back() + ">";
    open_elements_.pop_back();
    WriteLine(line);
}

// ---- vocabulary and setters ----

void ElementName(std::string& out, std::int32_t index) {
    out = (index >= 0 && index < kElemCount) ? ElementNameTable[index] : "";
}

void AttributeName(std::string& out, std::int32_t index) {
    out = (index >= 0 && index < kAttrCount) ? AttributeNameTable[index] : "";
}

void SetIntAttribute(AttributePair& pair, std::int32_t index, std::int32_t value) {
    AttributeName(pair.first, index);
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    pair.second.assign(buf, r.ptr);
}

void EncodeUtf8InPlace(std::string& text) {
    if (IsAscii(text))
        return;
    std::u16string wide;
    std::string utf8;
    if (!quill::ToWideString(wide, text, false) || !quill::ToMultiByteString(utf8, wide, true))
        throw MessageText(kConversionFailed);
    text = std::move(utf8);
}

void SetStringAttribute(AttributePair& pair, std::int32_t index, const std::string& value) {
    AttributeName(pair.first, index);
    std::string text = value;
    EncodeUtf8InPlace(text);
    pair.second = std::move(text);
}

void SetBoolAttribute(AttributePair& pair, std::int32_t index, bool value) {
    AttributeName(pair.first, index);
    pair.second = value ? "true" : "false";
}

void SetDoubleAttribute(AttributePair& pair, std::int32_t index, double value) {
    AttributeName(pair.first, index);
    quill::CPropertyLoaderBase::DoubleToString(value, pair.second);
}

void EmptyElementById(CXMLWrite& writer, std::int32_t index, const AttributeList* attributes) {
    std::string name;
    ElementName(name, index);
    writer.EmptyElement(name, attributes);
}

void BeginElementById(CXMLWrite& writer, std::int32_t index, const AttributeList* attributes) {
    std::string name;
    ElementName(name, index);
    writer.BeginElement(name, attributes);
}

void ReplaceChar(std::string& text, char oldChar, char newChar) {
    for (char& c : text)
        if (c == oldChar)
            c = newChar;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (0 for a malformed byte), and
// whether XML can hold its character: surrogates and U+FFFE, U+FFFF (a PSD layer name can
// bring them in) would make the saved file unreadable, and with it every layer.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i, bool& allowed) {
    allowed = true;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (len > text.size() - i)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (t & 0x3Fu);
    }
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF)
        return 0;
    allowed = !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
    return len;
}

}  // namespace

void EscapeAttributeValue(std::string& out, const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            bool allowed = true;
            const std::size_t len = Utf8SequenceAt(value, i, allowed);
            // One U+FFFD for each character XML cannot hold, and for each malformed byte.
            if (len == 0 || !allowed)
                out += "\xEF\xBF\xBD";
            else
                out.append(value, i, len);
            if (len > 0)
                i += len - 1;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // XML cannot hold the other control characters even as references; a name
            // holding one would make the whole project unreadable.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\xEF\xBF\xBD";
            else
                out += c;
            break;
        }
    }
}

namespace {

// The components of a path between "/" separators, empty ones skipped; views into the
// path, so that walking a long path costs no string per component.
class PathComponents {
public:
    explicit PathComponents(std::string_view path) : path_(path) {}
    bool Next(std::string_view& out) {
        while (pos_ < path_.size() && path_[pos_] == '/')
            ++pos_;
        if (pos_ >= path_.size())
            return false;
        std::size_t end = path_.find('/', pos_);
        if (end == std::string_view::npos)
            end = path_.size();
        out = path_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }

private:
    std::string_view path_;
    std::size_t pos_ = 0;
};

}  // namespace

void MakeSavePath(const CXMLWrite& writer, std::string& out, const std::string& texturePath) {
    // Both made absolute first, so a relative path on either side cannot mislead the walk.
    // Folder names compare exactly: on this system letter case makes different folders.
    const std::string project = projectpath::Absolute(writer.Path());
    const std::string texture = projectpath::Absolute(texturePath);
    const std::string textureFolder = projectpath::FolderWithSlash(texture);
    const std::string projectFolder = projectpath::FolderWithSlash(project);
    PathComponents from(projectFolder), to(textureFolder);
    std::string_view f, t;
    bool moreFrom = from.Next(f), moreTo = to.Next(t);
    while (moreFrom && moreTo && f == t) {
        moreFrom = from.Next(f);
        moreTo = to.Next(t);
    }
    std::string result;
    for (; moreFrom; moreFrom = from.Next(f))
        result += "../";
    for (; moreTo; moreTo = to.Next(t)) {
        result += t;
        result += '/';
    }
    // Only "/" separates folders here: a backslash is part of a name and stays.
    result.append(texture, textureFolder.size());
    out = std::move(result);
}

// ---- paths ----

namespace projectpath {

// One pass over the path, the result written over the path's own bytes (it is never
// longer): a ".." removes the component before it from the end of the result. Time stays
// linear in the path's length, and no memory is added.
std::string LexicallyNormal(std::string path) {
    const bool absolute = !path.empty() && path[0] == '/';
    char* const data = path.data();
    const std::size_t base = absolute ? 1 : 0;
    std::size_t w = base;       // the result is data[0, w)
    std::size_t count = 0;      // components in the result
    std::size_t dotdots = 0;    // of them, the leading ".." of a relative path
    // Writing never passes the end of the component being read, so what is still to be
    // read stays intact.
    const auto append = [&](std::string_view part) {
        if (count)
            data[w++] = '/';
        std::memmove(data + w, part.data(), part.size());
        w += part.size();
        ++count;
    };
    PathComponents components(path);
    std::string_view part;
    while (components.Next(part)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (count > dotdots) {
                w = count == 1 ? base : std::string_view(data, w).rfind('/');
                --count;
            } else if (!absolute) {
                append(part);
                ++dotdots;
            }
            continue;
        }
        append(part);
    }
    path.resize(w);
    if (path.empty())
        path.push_back('.');
    return path;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return LexicallyNormal(path);
    std::string base;
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) {
            buf.assign(1, '\0');
            break;
        }
        buf.resize(buf.size() * 2);
    }
    base = buf.data();
    base += '/';
    base += path;
    return LexicallyNormal(std::move(base));
}

std::string FolderWithSlash(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace projectpath
