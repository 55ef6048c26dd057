/*
 * Checks how the settings folder and INI path are built from a config root and a program name, how
 * the config root is chosen from XDG_CONFIG_HOME and HOME, what the running test binary reports as
 * its own name, and that EnsureDirectory creates nested folders. EnsureDirectory is also checked
 * to throw MessageText where a regular file is in the way or the path is empty. Each ScopedEnv
 * sets a variable only for its own scope, so one case's environment does not carry into the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_env.h"
#include "platform/app_data.h"
#include "platform/message_text.h"

namespace {

namespace fs = std::filesystem;

TEST(AppData, FolderAndIniNamesFromTheProgramName) {
    // Only the last extension is dropped: "my.tool.bin" names the folder "my.tool", while
    // ".hidden" has nothing after its leading dot to drop and stays whole.
    struct Case {
        const char* exe;
        const char* dir;
        const char* ini;
    } cases[] = {
        {"quillet", "/c/quillet", "/c/quillet/quillet.ini"},
        {"Editor.exe", "/c/Editor", "/c/Editor/Editor.ini"},
        {"my.tool.bin", "/c/my.tool", "/c/my.tool/my.tool.ini"},
        {".hidden", "/c/.hidden", "/c/.hidden/.hidden.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDataDirFor("/c", c.exe), c.dir) << c.exe;
        EXPECT_EQ(IniFileNameFor("/c", c.exe), c.ini) << c.exe;
    }
    // Nothing to name: never a folder at the root.
    EXPECT_EQ(AppDataDirFor("", "quillet"), "");
    EXPECT_EQ(IniFileNameFor("", "quillet"), "");
    // An empty program name gives no folder either, just as an empty root does.
    EXPECT_EQ(AppDataDirFor("/c", ""), "");
}

TEST(AppData, ConfigHomeFollowsTheEnvironment) {
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(ConfigHomeDir(), "/x/config");
    }
    ScopedEnv home("HOME", "/home/someone");
    // An unset, empty or relative XDG_CONFIG_HOME is ignored alike, and the root falls back to
    // HOME followed by "/.config".
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(ConfigHomeDir(), "/home/someone/.config") << (ignored ? ignored : "(unset)");
    }
}

TEST(AppData, RunningExecutable) {
    // The bare file name is expected, with no folder part, so this holds only when the test binary
    // carries this name.
    EXPECT_EQ(ExecutableFileName(), "quill_platform_tests");
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(AppDataDir(), "/x/config/quill_platform_tests");
    EXPECT_EQ(IniFileName(), "/x/config/quill_platform_tests/quill_platform_tests.ini");
}

TEST(AppData, EnsureDirectoryCreatesParentsOrThrows) {
    const fs::path root = fs::temp_directory_path() / ("quill_app_data_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path deep = root / "a" / "b" / "c";
    EnsureDirectory(deep.string());
    EXPECT_TRUE(fs::is_directory(deep));
    // A second call on a folder that is already there must not throw.
    EnsureDirectory(deep.string());  // already there

    std::ofstream(root / "file") << "x";
    // Both a regular file at the path itself and a regular file standing in as a parent make
    // creation fail with the same message.
    for (const fs::path& blocked : {root / "file", root / "file" / "below"}) {
        try {
            EnsureDirectory(blocked.string());
            ADD_FAILURE() << blocked << ": no exception";
        } catch (const MessageText& e) {
            EXPECT_STREQ(e.what(), "Cannot create directory.");
        }
    }
    EXPECT_THROW(EnsureDirectory(""), MessageText);
    fs::remove_all(root);
}

}  // namespace
