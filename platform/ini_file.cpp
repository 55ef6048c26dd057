/*
 * Reads a settings file whole into memory, parses it into sections of entries found through
 * lower-case indexes, lets reads and writes work on that copy, and writes it back as text through
 * SaveFile. ReadWholeFile refuses a file over kMaxFileSize, which leaves the object empty.
 * UpdateFile turns a SaveError into a TIniFileError that carries the same message.
 */
#include "platform/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_open.h"
#include "platform/file_save.h"

namespace {

// Only A to Z are folded; other bytes, UTF-8 included, stay as they are, so "Ä" and "ä" are
// different names.
std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// A trailing '\r' is dropped too, so lines ending in "\r\n" parse like lines ending in "\n".
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    // Never blocks on a named pipe or device at the settings path.
    std::FILE* f = quill::OpenRegularFileStream(path);
    if (!f)
        return false;
    out.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        // The check comes before the append: a file of exactly 1048576 bytes is read, and one byte
        // more fails the whole read.
        if (out.size() + n > TIniFile::kMaxFileSize) {
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace

// from_chars takes a leading '-' but not '+', so '+' is stripped here, and "+-5" is refused. " +42
// " gives 42, while "2147483648" (out of range) and "12abc" (text left over) give nullopt.
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
    std::string text;
    if (ReadWholeFile(path_, text))
        Parse(text);
}

// Clears what was held, so parsing again replaces the contents instead of merging.
void TIniFile::Parse(std::string_view text) {
    sections_.clear();
    section_index_.clear();
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // The last line needs no '\n'.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // "[a]x" names section "a" and ignores what follows ']'; a line without ']' is
            // skipped, and later keys stay in the previous section.
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            current = &SectionFor(Trim(line.substr(1, close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines before the first section header are dropped. The first '=' splits the line, so
        // "a=b=c" gives key "a" and value "b=c".
        if (eq == std::string_view::npos || current == nullptr)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        const std::string_view value = Trim(line.substr(eq + 1));
        // The first of duplicate keys is the one read, as the system reader does.
        if (!current->FindEntry(key))
            current->Add(key, std::string(value));
    }
}

// The pointer lasts until the next Add to this section, which may move the entries vector.
TIniFile::Entry* TIniFile::Section::FindEntry(std::string_view key) {
    auto it = index.find(LowerAscii(key));
    return it == index.end() ? nullptr : &entries[it->second];
}

const TIniFile::Entry* TIniFile::Section::FindEntry(std::string_view key) const {
    auto it = index.find(LowerAscii(key));
    return it == index.end() ? nullptr : &entries[it->second];
}

// Callers look the key up first. The entry keeps the key as spelled, and only the index uses the
// lower-case form.
void TIniFile::Section::Add(std::string_view key, std::string value) {
    index.emplace(LowerAscii(key), entries.size());
    entries.push_back(Entry{std::string(key), std::move(value)});
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    auto it = section_index_.find(LowerAscii(name));
    return it == section_index_.end() ? nullptr : &sections_[it->second];
}

TIniFile::Section& TIniFile::SectionFor(std::string_view name) {
    // A name already indexed in any case returns that section and keeps its first spelling: after
    // "[Main]", writing to "MAIN" writes into "Main".
    auto [it, added] = section_index_.emplace(LowerAscii(name), sections_.size());
    if (added)
        sections_.push_back(Section{std::string(name), {}, {}});
    return sections_[it->second];
}

std::optional<std::string> TIniFile::Find(std::string_view section, std::string_view key) const {
    if (const Section* s = FindSection(section))
        if (const Entry* e = s->FindEntry(key))
            return e->value;
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& def) const {
    auto v = Find(section, key);
    return v ? *v : def;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t def) const {
    auto v = Find(section, key);
    if (!v)
        return def;
    // Any value that does not parse, such as "3.5" or "yes", gives def.
    return ParseDecimalInt32(*v).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // def goes in as 1 or 0, so an absent or unparsable value gives def, while "2" or "-1" gives
    // true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
    // Line breaks would split the entry into lines of their own.
    std::string clean;
    for (char c : value)
        if (c != '\n' && c != '\r')
            clean += c;
    Section& s = SectionFor(section);
    if (Entry* e = s.FindEntry(key))
        e->value = clean;
    else
        s.Add(key, clean);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    char buffer[16];
    // Sixteen bytes hold the longest int32, "-2147483648" (11 characters), so the conversion
    // cannot fail.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    WriteString(section, key, std::string_view(buffer, std::size_t(end - buffer)));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Sections are separated by a blank line, and a section with no entries is still written as its
// header.
std::string TIniFile::Text() const {
    std::string out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += '[';
        out += sections_[i].name;
        out += "]\n";
        for (const Entry& e : sections_[i].entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += '\n';
        }
    }
    return out;
}

// Only SaveError is caught; any other exception passes through unchanged.
void TIniFile::UpdateFile() const {
    const std::string text = Text();
    try {
        quill::SaveFile(path_, [&](quill::TFileSave& out) { out.Write(text.data(), text.size()); });
    } catch (const quill::SaveError& e) {
        throw TIniFileError(e.Text());
    }
}
