/*
 * Opens with O_NONBLOCK so a FIFO or device cannot hang the open, then checks with fstat that the
 * descriptor is a regular file. After that it clears O_NONBLOCK so reads block as usual.
 * OpenRegularFileStream wraps that descriptor in a stdio stream.
 */
#include "platform/file_open.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_save.h"

namespace quill {

int OpenRegularFile(const std::string& path, std::string* reason) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (reason)
            *reason = SaveReason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat itself fails, st stays zeroed, so the failure is reported as "not a regular
        // file" with EINVAL.
        const bool folder = S_ISDIR(st.st_mode);
        fd.reset();
        if (reason)
            *reason = folder ? "it is a folder" : "it is not a regular file";
        errno = folder ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.release();
}

std::FILE* OpenRegularFileStream(const std::string& path, std::string* reason) {
    const int fd = OpenRegularFile(path, reason);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        if (reason)
            *reason = SaveReason(errno);
        ::close(fd);
    }
    return f;
}

}  // namespace quill
