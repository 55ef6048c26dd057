// Opening a path for reading without ever blocking: a named pipe or a device named like a
// file would otherwise hang the open or never end, so only regular files are opened.
#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

namespace quill {

// A descriptor for reading, or -1 with *reason saying why in the user's words ("not a
// regular file", "permission denied", ...). The descriptor blocks again once opened.
int OpenRegularFile(const std::string& path, std::string* reason = nullptr);

// The same as a stdio stream ("rb"); null on failure.
std::FILE* OpenRegularFileStream(const std::string& path, std::string* reason = nullptr);

// Owns one open file descriptor: closed when replaced, reset or destroyed.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace quill
