#include "imagelib/properties.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

namespace quill {

namespace {

// The white space a text stream skips before a number in the classic locale.
bool IsStreamSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves p past leading white space and one sign; answers whether the sign was '-'.
bool SkipSpaceAndSign(const char*& p, const char* end) {
    while (p != end && IsStreamSpace(*p))
        ++p;
    if (p != end && (*p == '+' || *p == '-'))
        return *p++ == '-';
    return false;
}

// A text stream with default settings that ignores the process locale, so that a
// decimal comma or digit grouping of the user's locale never changes a value. Only
// the rare texts the direct reading below cannot settle come here.
double StreamDouble(std::string_view in) {
    std::istringstream stream{std::string(in)};
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;  // 0 when nothing can be read, the nearest limit when out of range
    return value;
}

}  // namespace

// Reads as a default text stream does, without building one: white space, an optional
// sign, decimal digits; the nearest limit when the number does not fit.
void CPropertyLoaderBase::StringToInt(std::string_view in, int& out) {
    const char* p = in.data();
    const char* const end = p + in.size();
    const bool negative = SkipSpaceAndSign(p, end);
    // Accumulated as a negative number, whose range reaches the lower limit.
    constexpr std::int64_t kLow = std::int64_t(std::numeric_limits<int>::min());
    constexpr std::int64_t kHigh = std::int64_t(std::numeric_limits<int>::max());
    std::int64_t value = 0;
    for (; p != end && IsDigit(*p); ++p)
        if (value >= kLow - 1)
            value = value * 10 - (*p - '0');
    if (!negative)
        value = value < -kHigh ? kHigh : -value;
    out = int(value < kLow ? kLow : value);
}

void CPropertyLoaderBase::IntToString(int value, std::string& out) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.assign(buf, r.ptr);
}

// The characters a default text stream takes for a real number are found here, then
// converted in one step; a text that does not convert whole reads as 0, as the stream
// does. Values out of range go through the stream itself, which knows its limits.
void CPropertyLoaderBase::StringToDouble(std::string_view in, double& out) {
    const char* p = in.data();
    const char* const end = p + in.size();
    const bool negative = SkipSpaceAndSign(p, end);
    const char* const first = p;
    bool mantissa = false, point = false, exponent = false;
    while (p != end) {
        if (IsDigit(*p)) {
            mantissa = true;
        } else if (*p == '.' && !point && !exponent) {
            point = true;
        } else if ((*p == 'e' || *p == 'E') && mantissa && !exponent) {
            exponent = true;
            if (p + 1 != end && (p[1] == '+' || p[1] == '-'))
                ++p;
        } else {
            break;
        }
        ++p;
    }
    double value = 0;
    const auto r = std::from_chars(first, p, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        out = StreamDouble(in);
        return;
    }
    if (r.ec != std::errc() || r.ptr != p)
        out = 0;
    else
        out = negative ? -value : value;
}

void CPropertyLoaderBase::DoubleToString(double value, std::string& out) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.assign(buf, r.ptr);
}

void CPropertyLoaderBase::StringToBool(std::string_view in, bool& out) { out = in == "true"; }

void CPropertyLoaderBase::BoolToString(bool value, std::string& out) { out = value ? "true" : "false"; }

bool CPropertiesAccessor::Register(const std::string& name, CPropertyLoaderBase* loader) {
    if (loaders_.find(name) != loaders_.end())
        return false;
    loaders_.emplace(name, std::unique_ptr<CPropertyLoaderBase>(loader));
    return true;
}

bool CPropertiesAccessor::Register(const std::string& name, std::unique_ptr<CPropertyLoaderBase> loader) {
    return loaders_.try_emplace(name, std::move(loader)).second;
}

const CPropertyLoaderBase* CPropertiesAccessor::Find(std::string_view name) const {
    const auto it = loaders_.find(name);
    return it == loaders_.end() ? nullptr : it->second.get();
}

void CPropertiesAccessor::GetNames(std::list<std::string>& names) const {
    for (const auto& entry : loaders_)
        names.push_back(entry.first);
}

bool CPropertiesAccessor::Load(void* record, std::string_view name, std::string_view value) const {
    const CPropertyLoaderBase* loader = Find(name);
    if (!loader)
        return false;
    loader->Load(record, value);
    return true;
}

bool CPropertiesAccessor::Save(const void* record, const std::string& name, std::string& value) const {
    const CPropertyLoaderBase* loader = Find(name);
    if (!loader)
        return false;
    loader->Save(record, value);
    return true;
}

}  // namespace quill
