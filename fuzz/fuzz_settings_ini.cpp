// Feeds arbitrary bytes to the settings reader, then checks that what it writes back reads
// the same values again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini_file.h"

// Inputs over the reader's file-size limit are skipped rather than parsed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > TIniFile::kMaxFileSize)
        return 0;
    static const char* const keys[] = {"GridVisibility", "GridSize",       "ScreenScale",         "BGImageOffsetX",
                                       "BGImageOffsetY", "RotateThreshold", "GuideFrameVisibility"};
    TIniFile ini("");
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::int32_t values[7];
    // A key that is missing or unreadable reads as -77 here. Writing every value back then makes
    // all seven keys present in the rewritten text.
    for (int i = 0; i < 7; ++i)
        values[i] = ini.ReadInteger("AnimationWindow", keys[i], -77);
    for (int i = 0; i < 7; ++i)
        ini.WriteInteger("AnimationWindow", keys[i], values[i]);
    TIniFile again("");
    again.Parse(ini.Text());
    // The default here differs from the first one, so a key that drops out of the rewritten text,
    // or reads back differently, aborts.
    for (int i = 0; i < 7; ++i)
        if (again.ReadInteger("AnimationWindow", keys[i], -78) != values[i])
            std::abort();
    return 0;
}
