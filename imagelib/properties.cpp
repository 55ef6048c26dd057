#include "imagelib/properties.h"

#include <charconv>
#include <locale>
#include <sstream>

namespace quill {

namespace {

// A text stream with default settings that ignores the process locale, so that a
// decimal comma or digit grouping of the user's locale never changes a value.
template <typename V>
void read_number(const std::string& in, V& out) {
    std::istringstream stream(in);
    stream.imbue(std::locale::classic());
    V value{};
    stream >> value;  // 0 when nothing can be read, the nearest limit when out of range
    out = value;
}

}  // namespace

void CPropertyLoaderBase::StringToInt(const std::string& in, int& out) {
    out = 0;
    read_number(in, out);
}

void CPropertyLoaderBase::IntToString(int value, std::string& out) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.assign(buf, r.ptr);
}

void CPropertyLoaderBase::StringToDouble(const std::string& in, double& out) {
    out = 0;
    read_number(in, out);
}

void CPropertyLoaderBase::DoubleToString(double value, std::string& out) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.assign(buf, r.ptr);
}

void CPropertyLoaderBase::StringToBool(const std::string& in, bool& out) { out = in == "true"; }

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

const CPropertyLoaderBase* CPropertiesAccessor::Find(const std::string& name) const {
    const auto it = loaders_.find(name);
    return it == loaders_.end() ? nullptr : it->second.get();
}

void CPropertiesAccessor::GetNames(std::list<std::string>& names) const {
    for (const auto& entry : loaders_)
        names.push_back(entry.first);
}

bool CPropertiesAccessor::Load(void* record, const std::string& name, const std::string& value) const {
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
