/*
 * Builds the per-user settings paths from the environment: the config home from XDG_CONFIG_HOME or
 * the home folder, and the program name from the executable's /proc link. Those two are joined
 * into a folder and an .ini path. The ...For functions take both inputs as arguments, so they work
 * without the environment, while AppDataDir and IniFileName read everything again on each call.
 */
#include "platform/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/message_text.h"

namespace {

std::string FileNamePart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The strings of the password entry live in this fixed 16384-byte buffer. When it is too
    // small, getpwuid_r reports an error and the home comes back empty.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

}  // namespace

std::string ExecutableFileName() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminating zero and truncates without saying so, so a result that
        // fills the buffer may be cut off. The buffer doubles from 4096 bytes until the path fits
        // and gives up at 1 MiB.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size())
            return FileNamePart(std::string(buffer.data(), std::size_t(n)));
        if (buffer.size() >= (std::size_t(1) << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string ConfigHomeDir() {
    // A relative value is to be ignored, as the base-directory convention says.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    const std::string home = HomeDir();
    if (home.empty())
        return {};
    return home + (home.back() == '/' ? ".config" : "/.config");
}

std::string StripExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A dot at index 0 (".profile") is kept, and so is a dot followed later by a slash: "a.b/c" is
    // returned whole, while "x.tar.gz" becomes "x.tar".
    if (dot == std::string::npos || dot == 0 || fileName.find('/', dot) != std::string::npos)
        return fileName;
    return fileName.substr(0, dot);
}

std::string AppDataDirFor(const std::string& configHome, const std::string& exeFileName) {
    // Without a known folder there is nowhere to go: never fall back to the root.
    if (configHome.empty() || exeFileName.empty())
        return {};
    return configHome + "/" + StripExtension(exeFileName);
}

std::string IniFileNameFor(const std::string& configHome, const std::string& exeFileName) {
    const std::string folder = AppDataDirFor(configHome, exeFileName);
    if (folder.empty())
        return {};
    return folder + "/" + StripExtension(exeFileName) + ".ini";
}

std::string AppDataDir() { return AppDataDirFor(ConfigHomeDir(), ExecutableFileName()); }

std::string IniFileName() { return IniFileNameFor(ConfigHomeDir(), ExecutableFileName()); }

void EnsureDirectory(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!path.empty()) {
        fs::create_directories(fs::path(path), error);
        if (!error && fs::is_directory(fs::path(path), error) && !error)
            return;
    }
    throw MessageText("Cannot create directory.");
}
