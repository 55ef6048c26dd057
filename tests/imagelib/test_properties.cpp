/*
 * Checks the property layer: the static text conversions of CPropertyLoaderBase for int, double
 * and bool, CPropertiesAccessor tables that map names to loaders, and loaders built by
 * MakePropertyLoader from a setter and getter pair. Record provides a getter and setter for each
 * value type. NamedRecord exposes them through its IPropertiesAccessBase overrides, which all
 * forward to one shared table; the set and get overrides also pass a pointer to the Record base.
 * The number readers are held to classic-locale text streams and the double writer to printf %g,
 * including under a decimal-comma locale. The table tests cover name order, duplicate
 * registration, who deletes a loader, and exact lookup.
 */
#include "imagelib/properties.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quill::CPropertiesAccessor;
using quill::CPropertyLoaderBase;
using quill::MakePropertyLoader;

struct Record {
    int count = 0;
    double angle = 0;
    bool flag = false;
    std::string label;
    std::string title;
    // Counts SetCount calls only.
    int set_calls = 0;

    int GetCount() const { return count; }
    void SetCount(int v) { count = v; ++set_calls; }
    double GetAngle() const { return angle; }
    void SetAngle(double v) { angle = v; }
    bool GetFlag() const { return flag; }
    bool SetFlag(bool v) { flag = v; return true; }  // a setter may return something
    std::string GetLabel() const { return label; }  // text by value
    void SetLabel(std::string v) { label = std::move(v); }
    const std::string& GetTitle() const { return title; }  // text by reference
    void SetTitle(const std::string& v) { title = v; }
};

// An object served through a table, as the document's records are.
class NamedRecord : public quill::IPropertiesAccessBase, public Record {
public:
    // Registered in the constructor, as the document's tables are.
    struct Properties : CPropertiesAccessor {
        Properties() {
            Register("count", MakePropertyLoader(&Record::SetCount, &Record::GetCount));
            Register("angle", MakePropertyLoader(&Record::SetAngle, &Record::GetAngle));
            Register("flag", MakePropertyLoader(&Record::SetFlag, &Record::GetFlag));
            Register("label", MakePropertyLoader(&Record::SetLabel, &Record::GetLabel));
            Register("title", MakePropertyLoader(&Record::SetTitle, &Record::GetTitle));
        }
    };
    // A function-local static, built once on first use; C++ guarantees that this initialisation
    // happens only once, even across threads.
    static const CPropertiesAccessor& Table() {
        static const Properties table;
        return table;
    }
    void GetPropertyNames(std::list<std::string>& names) const override { Table().GetNames(names); }
    bool SetProperty(const std::string& name, const std::string& value) override {
        // The loaders were made from Record member pointers, so they must receive the Record
        // subobject. With two bases its address need not equal this, and static_cast adjusts the
        // pointer to it.
        return Table().Load(static_cast<Record*>(this), name, value);
    }
    bool GetProperty(const std::string& name, std::string& value) const override {
        return Table().Save(static_cast<const Record*>(this), name, value);
    }
};

// Counts its own destructions, to see who owns a loader.
struct CountingLoader : CPropertyLoaderBase {
    // Points at a counter outside the loader, so destructions can still be counted after the
    // loader is gone.
    int* destroyed;
    std::string tag;
    CountingLoader(int* d, std::string t) : destroyed(d), tag(std::move(t)) {}
    ~CountingLoader() override { ++*destroyed; }
    // Ignores the object and reports the tag, so a Save shows which loader the table kept; Load is
    // left as the base's.
    void Save(const void*, std::string& value) const override { value = tag; }
};

TEST(PropertyConversions, StringToIntReadsLikeADefaultStream) {
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"  42abc", 42}, {"-7", -7},  {"abc", 0},        {"", 0},     {"+3", 3},
        {"\t\n 7", 7},   {"- 5", 0},  {"0x10", 0},       {"12.9", 12}, {"00012", 12},
        {"2147483647", max}, {"-2147483648", min},
        {"2147483648", max}, {"99999999999", max}, {"-2147483649", min},  // nearest limit
    };
    // "12.9" stops at the dot, "0x10" reads only the leading 0, and out-of-range text clamps to
    // the nearest int limit, as a C++11 stream does.
    for (const auto& c : cases) {
        // Preset to 12345 so each case shows that the reader wrote a value, 0 on failure, rather
        // than leaving the old one.
        int out = 12345;
        CPropertyLoaderBase::StringToInt(c.text, out);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

TEST(PropertyConversions, IntToStringIsPlainDecimal) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {42, "42"}, {-7, "-7"}, {123456789, "123456789"},
        {std::numeric_limits<int>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        // Preset to "old" to show that the text is replaced, not appended to.
        std::string out = "old";
        CPropertyLoaderBase::IntToString(value, out);
        EXPECT_EQ(out, text);
    }
}

TEST(PropertyConversions, StringToDoubleReadsLikeADefaultStream) {
    const double big = std::numeric_limits<double>::max();
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"0.5", 0.5},     {" -.5", -0.5},  {"+3", 3},      {"1.5e3x", 1500}, {"2.718281", 2.718281},
        {"abc", 0},       {"", 0},         {".", 0},       {"0,5", 0},       {"1..2", 1},
        {"1e", 0},        {"1e+", 0},      // a dangling exponent spoils the whole number
        {"inf", 0},       {"nan", 0},      {"0x10", 0},    // no infinities, NaN or hex
        {"1e999", big},   {"-1e999", -big}, {"1e-400", 0},
    };
    for (const auto& c : cases) {
        // "1..2" reads 1 and stops at the second dot. "1e999" clamps to the largest double, and
        // "1e-400" underflows to 0.
        double out = 99;
        CPropertyLoaderBase::StringToDouble(c.text, out);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
    }
}

TEST(PropertyConversions, DoubleToStringUsesSixSignificantDigits) {
    // The output follows %g. 999999.5 rounds to 1000000 at six digits, which would need seven, so
    // it switches to 1e+06. 0.0001 stays fixed, while 0.00001 goes to exponent form because its
    // exponent is below -4.
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},       {2, "2"},           {2.718281, "2.71828"}, {-0.25, "-0.25"},
        {0, "0"},           {123456, "123456"}, {1234567, "1.23457e+06"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {1e100, "1e+100"},  {-2.5e-7, "-2.5e-07"},  {3.14159265, "3.14159"},
        {999999.5, "1e+06"},
    };
    for (const auto& [value, text] : cases) {
        std::string out = "old";
        CPropertyLoaderBase::DoubleToString(value, out);
        EXPECT_EQ(out, text) << value;
    }
}

// The C library's %g under the "C" locale is the reference for the format.
TEST(PropertyConversions, DoubleToStringMatchesPrintfG) {
    // Passing null only queries the current locale.
    ASSERT_NE(std::setlocale(LC_NUMERIC, nullptr), nullptr);
    if (std::string(std::setlocale(LC_NUMERIC, nullptr)) != "C")
        GTEST_SKIP() << "needs the C numeric locale";
    // A fixed seed gives the same 2000 values on every run, with both signs and magnitudes from
    // about 1e-12 to 1e13.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 2000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v);
        std::string out;
        CPropertyLoaderBase::DoubleToString(v, out);
        ASSERT_EQ(out, buf) << v;
    }
}

TEST(PropertyConversions, StringToBoolAcceptsOnlyExactTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"True", false}, {"1", false},     {" true", false},
        {"true ", false}, {"", false},   {"false", false}, {"TRUE", false},
    };
    for (const auto& [text, expected] : cases) {
        // Preset to the opposite of the expected value, so every case proves that a write
        // happened.
        bool out = !expected;
        CPropertyLoaderBase::StringToBool(text, out);
        EXPECT_EQ(out, expected) << '"' << text << '"';
    }
    std::string s;
    CPropertyLoaderBase::BoolToString(true, s);
    EXPECT_EQ(s, "true");
    CPropertyLoaderBase::BoolToString(false, s);
    EXPECT_EQ(s, "false");
}

// The number readers take exactly what a classic-locale text stream takes, value and
// sign bit alike: every short text over the characters that matter, and longer ones
// at the edges of the ranges.
TEST(PropertyConversions, NumberReadersAgreeWithATextStream) {
    // Builds all texts of 0 to 5 characters over these 11: 1 + 11 + 121 + 1331 + 14641 + 161051 =
    // 177156 strings.
    const std::string alphabet = " \t+-019.eEx";
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0, length = 0; length < 5; ++length) {
        // Each pass extends only the texts added by the previous pass, those from begin to end.
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        begin = end;
    }
    for (const char* t : {"1e-310", "-4.9e-324", "2e-324", "-1e-400", "1.7976931348623157e308", "1.8e308",
                          "-1e999", "1e+99999999999", "0.1e-99999999999", "00000000000000000000012.5e1",
                          "3.14159265358979323846264338327950288", "  -0", "\v\f7", "12345678901234567890",
                          "-2147483648", "-2147483649", "2147483647", "2147483648", "-00002147483648",
                          "9223372036854775808", "-99999999999999999999999", "1\x00" "5", "٣", "1,5"})
        texts.emplace_back(t);
    // The length is given explicitly so the embedded NUL stays inside the string.
    texts.emplace_back(std::string("4\0" "2", 3));
    for (const std::string& text : texts) {
        std::istringstream ints(text), reals(text);
        // Both streams use the classic locale, so the reference ignores the process locale.
        ints.imbue(std::locale::classic());
        reals.imbue(std::locale::classic());
        int streamInt = 0;
        double streamReal = 0;
        ints >> streamInt;
        reals >> streamReal;
        // The presets differ from the stream's 0, so agreement also shows that the readers write a
        // value on failure.
        int ourInt = 12345;
        double ourReal = 99;
        CPropertyLoaderBase::StringToInt(text, ourInt);
        CPropertyLoaderBase::StringToDouble(text, ourReal);
        EXPECT_EQ(ourInt, streamInt) << '"' << text << '"';
        // memcmp compares the bits, so -0 and 0 count as different, and "  -0" must give negative
        // zero.
        EXPECT_EQ(std::memcmp(&ourReal, &streamReal, sizeof ourReal), 0)
            << '"' << text << "\": " << ourReal << " against " << streamReal;
    }
}

// Numbers never follow the process locale, even one with a decimal comma.
TEST(PropertyConversions, IgnoreADecimalCommaLocale) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    // Both the C and the C++ global locales are saved, and both are restored before the checks.
    std::string saved_c = std::setlocale(LC_ALL, nullptr);
    const std::locale saved_cpp;
    const char* found = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found)
        GTEST_SKIP() << "no decimal-comma locale installed";
    // The C++ global locale and the C locale are both switched, so that neither can reach the
    // conversions.
    std::locale::global(std::locale(found));
    std::setlocale(LC_ALL, found);

    double d = 0;
    CPropertyLoaderBase::StringToDouble("0.5", d);
    std::string s;
    CPropertyLoaderBase::DoubleToString(1234.5, s);
    int i = 0;
    // "1.234" reads 1: the dot ends the number and is not taken as a thousands separator.
    CPropertyLoaderBase::StringToInt("1.234", i);
    double comma = 7;
    // Preset to 7; "0,5" reads the 0 and stops at the comma.
    CPropertyLoaderBase::StringToDouble("0,5", comma);

    std::locale::global(saved_cpp);
    std::setlocale(LC_ALL, saved_c.c_str());
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(s, "1234.5");
    EXPECT_EQ(i, 1);
    EXPECT_EQ(comma, 0);
}

TEST(PropertyTable, ListsNamesInByteOrder) {
    CPropertiesAccessor table;
    // Registered out of order to show that GetNames sorts them.
    const char* registered[] = {"b", "a", "X", "\xC3\xA9t\xC3\xA9", "_", "aa"};
    for (const char* name : registered)
        EXPECT_TRUE(table.Register(name, new CPropertyLoaderBase));
    std::list<std::string> names{"already"};
    // Appends after what the list already holds.
    table.GetNames(names);
    // Upper case before lower case; bytes from 128 up after every ASCII byte.
    const std::list<std::string> expected{"already", "X", "_", "a", "aa", "b", "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(names, expected);
}

TEST(PropertyTable, SecondRegistrationKeepsTheFirstLoader) {
    int destroyed = 0;
    {
        CPropertiesAccessor table;
        // Register takes the raw pointer when it accepts it; the destruction count at the end
        // shows that the table deleted it.
        EXPECT_TRUE(table.Register("name", new CountingLoader(&destroyed, "first")));
        auto* second = new CountingLoader(&destroyed, "second");
        EXPECT_FALSE(table.Register("name", second));
        delete second;  // refused, so still ours
        EXPECT_EQ(destroyed, 1);
        // The owning form destroys a refused loader itself.
        EXPECT_FALSE(table.Register("name", std::make_unique<CountingLoader>(&destroyed, "third")));
        EXPECT_EQ(destroyed, 2);

        std::string value;
        // CountingLoader's Save ignores the object, so null is passed.
        EXPECT_TRUE(table.Save(nullptr, "name", value));
        EXPECT_EQ(value, "first");
        EXPECT_EQ(table.size(), 1u);
    }
    EXPECT_EQ(destroyed, 3);  // the table deleted the loader it held
}

TEST(PropertyTable, LookUpIsExactAndCaseSensitive) {
    CPropertiesAccessor table;
    table.Register("pivotX", MakePropertyLoader(&Record::SetCount, &Record::GetCount));
    // Find gives the loader for an exact name, or null.
    EXPECT_NE(table.Find("pivotX"), nullptr);
    for (const char* miss : {"pivotx", "PivotX", "pivot", "pivotX ", ""})
        EXPECT_EQ(table.Find(miss), nullptr) << miss;
    Record r;
    // An unknown name returns false without calling any setter.
    EXPECT_FALSE(table.Load(&r, "pivotx", "5"));
    EXPECT_EQ(r.set_calls, 0);
}

TEST(PropertyTable, BaseLoaderChangesNothing) {
    const CPropertyLoaderBase base;
    Record r;
    r.count = 3;
    // The base Load and Save leave both the object and the text as they were.
    base.Load(&r, "42");
    EXPECT_EQ(r.count, 3);
    std::string text = "keep";
    base.Save(&r, text);
    EXPECT_EQ(text, "keep");
}

TEST(PropertyLoader, EachValueTypeGoesThroughItsConversion) {
    // All cases share one object and run in order, so each later case overwrites the earlier
    // value.
    NamedRecord r;
    struct Case {
        const char* name;
        const char* in;
        const char* out;  // what reading the property back gives
    } cases[] = {
        {"count", "  42abc", "42"}, {"count", "-7", "-7"},   {"count", "junk", "0"},
        {"angle", "2.718281", "2.71828"}, {"angle", "-0.25", "-0.25"}, {"angle", "x", "0"},
        {"flag", "true", "true"},   {"flag", "True", "false"},
        {"label", " as is ", " as is "}, {"title", "\xE5\x90\x8D\xE5\x89\x8D", "\xE5\x90\x8D\xE5\x89\x8D"},
        {"title", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(r.SetProperty(c.name, c.in)) << c.name;
        std::string out = "old";
        EXPECT_TRUE(r.GetProperty(c.name, out)) << c.name;
        EXPECT_EQ(out, c.out) << c.name << " <- \"" << c.in << '"';
    }
    EXPECT_EQ(r.set_calls, 3);  // the int setter ran once per "count" case
    // The last angle case, "x", read as 0, and the last title case set the empty string.
    EXPECT_EQ(r.angle, 0.0);
    EXPECT_EQ(r.title, "");
}

TEST(PropertyLoader, UnknownNamesAreReportedAndChangeNothing) {
    NamedRecord r;
    r.count = 5;
    // type is not registered, so the call returns false and nothing changes.
    EXPECT_FALSE(r.SetProperty("type", "1"));
    std::string value = "keep";
    EXPECT_FALSE(r.GetProperty("Count", value));
    EXPECT_EQ(value, "keep");
    EXPECT_EQ(r.count, 5);
    std::list<std::string> names;
    r.GetPropertyNames(names);
    // Names come back sorted, as ListsNamesInByteOrder requires.
    EXPECT_EQ(names, (std::list<std::string>{"angle", "count", "flag", "label", "title"}));
}

}  // namespace
