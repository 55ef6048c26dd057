#include "platform/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        if (out.size() + n > TIniFile::kMaxFileSize) {
            ok = false;
            break;
        }
        out.append(buffer, n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace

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

void TIniFile::Parse(std::string_view text) {
    sections_.clear();
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            current = &SectionFor(Trim(line.substr(1, close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        const std::string_view value = Trim(line.substr(eq + 1));
        bool found = false;
        for (Entry& e : current->entries) {
            // The first of duplicate keys is the one read, as the system reader does.
            if (EqualsNoCase(e.key, key)) {
                found = true;
                break;
            }
        }
        if (!found)
            current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const Section& s : sections_)
        if (EqualsNoCase(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section& TIniFile::SectionFor(std::string_view name) {
    for (Section& s : sections_)
        if (EqualsNoCase(s.name, name))
            return s;
    sections_.push_back(Section{std::string(name), {}});
    return sections_.back();
}

std::optional<std::string> TIniFile::Find(std::string_view section, std::string_view key) const {
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (EqualsNoCase(e.key, key))
                return e.value;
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
    return ParseDecimalInt32(*v).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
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
    for (Entry& e : s.entries) {
        if (EqualsNoCase(e.key, key)) {
            e.value = clean;
            return;
        }
    }
    s.entries.push_back(Entry{std::string(key), clean});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    char buffer[16];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    WriteString(section, key, std::string_view(buffer, std::size_t(end - buffer)));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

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

void TIniFile::UpdateFile() const {
    const std::string text = Text();
    std::string temp = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw TIniFileError("Unable to write to " + path_);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else {
            done += std::size_t(n);
        }
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // Files the program makes get the usual permissions, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path_.c_str()) != 0)
        ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        throw TIniFileError("Unable to write to " + path_);
    }
}
