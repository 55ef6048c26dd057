/*
 * Finds the running executable's folder through /proc/self/exe and wraps dlopen, dlsym, dlclose
 * and dladdr, adding null and absolute-path checks and error texts.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminator and cuts a long path without telling, so a result that fills
        // the buffer is tried again at twice the size: 4096, 8192 and so on, giving up once the
        // buffer has reached 1 MiB.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (std::size_t(n) < buffer.size()) {
            std::string path(buffer.data(), std::size_t(n));
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return {};
            // An executable at "/prog" gives "/" rather than an empty string.
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        if (buffer.size() >= (std::size_t(1) << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

void* OpenModule(const std::string& absolute_path, std::string* error) {
    // dlopen searches for names without a slash; only absolute paths are accepted here.
    if (absolute_path.empty() || absolute_path[0] != '/') {
        if (error)
            *error = "module path is not absolute: " + absolute_path;
        return nullptr;
    }
    // RTLD_NOW makes a missing symbol fail the load here rather than at the first call; RTLD_LOCAL
    // keeps this module's symbols from resolving other modules loaded later.
    void* handle = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error) {
        const char* why = dlerror();
        *error = why ? why : "cannot load " + absolute_path;
    }
    return handle;
}

void* ModuleSymbol(void* module, const char* name) {
    if (module == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module, name);
}

void CloseModule(void* module) {
    if (module != nullptr)
        dlclose(module);
}

std::string ModuleFileOf(const void* address) {
    Dl_info info{};
    // dladdr gives 0 when no loaded object contains the address.
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}
