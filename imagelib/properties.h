// Reading and writing the fields of a record as text, by property name.
#pragma once

#include <cstdint>
#include <list>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quill {

// An object whose fields can be set and read by name as text.
class IPropertiesAccessBase {
public:
    virtual ~IPropertiesAccessBase() = default;
    // Appends every property name of the object.
    virtual void GetPropertyNames(std::list<std::string>& names) const = 0;
    // False when the object has no property of that name.
    virtual bool SetProperty(const std::string& name, const std::string& value) = 0;
    virtual bool GetProperty(const std::string& name, std::string& value) const = 0;
};

// Converts between a record's field and its text. The record is passed untyped: each
// loader knows its record type, and its table is only ever used with that type.
class CPropertyLoaderBase {
public:
    virtual ~CPropertyLoaderBase() = default;
    virtual void Load(void* record, std::string_view value) const {
        (void)record;
        (void)value;
    }
    virtual void Save(const void* record, std::string& value) const {
        (void)record;
        (void)value;
    }

    // Text forms of the values. None depends on the process locale.
    // Leading white space, optional sign, decimal digits; 0 when no number is there,
    // the nearest limit when it does not fit.
    static void StringToInt(std::string_view in, int& out);
    static void IntToString(int value, std::string& out);
    // Same rules for a real number (decimal digits, optional point and exponent).
    static void StringToDouble(std::string_view in, double& out);
    // At most 6 significant digits, as printf's %g.
    static void DoubleToString(double value, std::string& out);
    // True only for exactly "true".
    static void StringToBool(std::string_view in, bool& out);
    static void BoolToString(bool value, std::string& out);
};

namespace property_detail {

template <typename V>
struct conversion;

template <>
struct conversion<std::int32_t> {
    static void from_text(std::string_view s, std::int32_t& v) { CPropertyLoaderBase::StringToInt(s, v); }
    static void to_text(std::int32_t v, std::string& s) { CPropertyLoaderBase::IntToString(v, s); }
};
template <>
struct conversion<double> {
    static void from_text(std::string_view s, double& v) { CPropertyLoaderBase::StringToDouble(s, v); }
    static void to_text(double v, std::string& s) { CPropertyLoaderBase::DoubleToString(v, s); }
};
template <>
struct conversion<bool> {
    static void from_text(std::string_view s, bool& v) { CPropertyLoaderBase::StringToBool(s, v); }
    static void to_text(bool v, std::string& s) { CPropertyLoaderBase::BoolToString(v, s); }
};
template <>
struct conversion<std::string> {
    static void from_text(std::string_view s, std::string& v) { v = s; }
    static void to_text(const std::string& v, std::string& s) { s = v; }
};

}  // namespace property_detail

// Calls a member operation of the record that takes the value.
template <typename Record, typename V, typename Arg, typename Result>
class CMemberSetter {
public:
    using record_type = Record;
    using value_type = V;
    explicit CMemberSetter(Result (Record::*fn)(Arg)) : fn_(fn) {}
    void operator()(Record& record, const V& value) const { (record.*fn_)(value); }

private:
    Result (Record::*fn_)(Arg);
};

// Calls a constant member operation of the record that returns the value (by value or
// by constant reference).
template <typename Record, typename V, typename Ret>
class CMemberGetter {
public:
    using record_type = Record;
    using value_type = V;
    explicit CMemberGetter(Ret (Record::*fn)() const) : fn_(fn) {}
    V operator()(const Record& record) const { return (record.*fn_)(); }

private:
    Ret (Record::*fn_)() const;
};

// Joins a setter, a getter and the conversion chosen by their value type.
template <typename Setter, typename Getter>
class CPropertyLoader : public CPropertyLoaderBase {
public:
    using record_type = typename Setter::record_type;
    using value_type = typename Setter::value_type;
    static_assert(std::is_same_v<record_type, typename Getter::record_type>,
                  "setter and getter must act on the same record type");
    static_assert(std::is_same_v<value_type, typename Getter::value_type>,
                  "setter and getter must share one value type");

    CPropertyLoader(std::unique_ptr<Setter> setter, std::unique_ptr<Getter> getter)
        : setter_(std::move(setter)), getter_(std::move(getter)) {}

    void Load(void* record, std::string_view value) const override {
        value_type v{};
        property_detail::conversion<value_type>::from_text(value, v);
        (*setter_)(*static_cast<record_type*>(record), v);
    }
    void Save(const void* record, std::string& value) const override {
        const value_type v = (*getter_)(*static_cast<const record_type*>(record));
        property_detail::conversion<value_type>::to_text(v, value);
    }

private:
    std::unique_ptr<Setter> setter_;
    std::unique_ptr<Getter> getter_;
};

// Builds the loader of a setter and getter pair, for example
// MakePropertyLoader(&Key::SetX, &Key::GetX). The value type is the getter's result
// without reference and const: int, double, bool or std::string.
template <typename Record, typename Arg, typename SetResult, typename Ret>
std::unique_ptr<CPropertyLoaderBase> MakePropertyLoader(SetResult (Record::*setter)(Arg),
                                                        Ret (Record::*getter)() const) {
    using V = std::remove_cvref_t<Ret>;
    static_assert(std::is_same_v<V, std::int32_t> || std::is_same_v<V, double> ||
                      std::is_same_v<V, bool> || std::is_same_v<V, std::string>,
                  "property values are int, double, bool or std::string");
    static_assert(std::is_same_v<std::remove_cvref_t<Arg>, V>,
                  "the setter must take the getter's value type");
    using S = CMemberSetter<Record, V, Arg, SetResult>;
    using G = CMemberGetter<Record, V, Ret>;
    return std::make_unique<CPropertyLoader<S, G>>(std::make_unique<S>(setter),
                                                   std::make_unique<G>(getter));
}

// A property table: name to loader, names in ascending byte order. Owns its loaders.
class CPropertiesAccessor {
public:
    using map_type = std::map<std::string, std::unique_ptr<CPropertyLoaderBase>, std::less<>>;
    using const_iterator = map_type::const_iterator;

    CPropertiesAccessor() = default;
    CPropertiesAccessor(const CPropertiesAccessor&) = delete;
    CPropertiesAccessor& operator=(const CPropertiesAccessor&) = delete;
    virtual ~CPropertiesAccessor() = default;

    // Takes the loader; when the name is already present the first loader stays, the
    // new one is not taken (the caller still owns it) and the result is false.
    bool Register(const std::string& name, CPropertyLoaderBase* loader);
    // Same, but a refused loader is destroyed here.
    bool Register(const std::string& name, std::unique_ptr<CPropertyLoaderBase> loader);

    // Exact, case-sensitive look-up; null when the table has no such name.
    const CPropertyLoaderBase* Find(std::string_view name) const;

    // Appends the names in table order.
    void GetNames(std::list<std::string>& names) const;

    // Look-up and conversion in one step; false when the name is unknown.
    bool Load(void* record, std::string_view name, std::string_view value) const;
    bool Save(const void* record, const std::string& name, std::string& value) const;

    const_iterator begin() const { return loaders_.begin(); }
    const_iterator end() const { return loaders_.end(); }
    std::size_t size() const { return loaders_.size(); }

private:
    map_type loaders_;
};

}  // namespace quill
