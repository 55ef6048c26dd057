// A small INI file: sections of "key=value" lines. Sections and keys keep the order in
// which they were read or first written, so a file written from scratch lists its keys in
// the order of the writes. Names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    // Files above this size are not read (they read as empty).
    static constexpr std::size_t kMaxFileSize = 1 << 20;

    // Reads the file; a missing, unreadable or oversized file reads as empty.
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& def) const;
    // A value that is not a decimal number in 32 bits gives the default.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    // An integer; any value but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Change the contents in memory; UpdateFile writes them.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

    // The whole contents as file text, "\n" line ends.
    std::string Text() const;
    // Writes a temporary file beside the target and renames it over the target, so a failed
    // write leaves the old file as it was. Throws TIniFileError.
    void UpdateFile() const;

    // Parses file text (exposed for the fuzz target and tests).
    void Parse(std::string_view text);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    // Lookups go through indexes keyed by the lower-case name, so files of many keys or
    // sections read in linear time.
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> index;

        Entry* FindEntry(std::string_view key);
        const Entry* FindEntry(std::string_view key) const;
        void Add(std::string_view key, std::string value);
    };

    const Section* FindSection(std::string_view name) const;
    Section& SectionFor(std::string_view name);

    std::string path_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> section_index_;
};

// A signed decimal integer in 32 bits, surrounding blanks allowed; nullopt otherwise.
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text);
