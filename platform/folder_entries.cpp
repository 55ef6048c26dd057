/*
 * Lists a folder's names with opendir and readdir, closing the folder on every return through a
 * unique_ptr, and tests a path with lstat, so a symbolic link counts as itself.
 */
#include "platform/folder_entries.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace quill {

bool ForEachFolderEntry(const std::string& folder, const std::function<void(std::string_view name)>& visit) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir)
        return false;
    for (;;) {
        errno = 0;  // readdir says a failed read only through errno
        const dirent* entry = ::readdir(dir.get());
        // A null entry with errno still 0 is the end of the list; with errno set, a read failed
        // partway.
        if (!entry)
            return errno == 0;
        visit(entry->d_name);
    }
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace quill
