#include "platform/file_save.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

std::atomic<std::int64_t> g_fail_after{-1};
std::atomic<int> g_fail_error{0};

// The folder part with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they name, which need not exist yet.
std::string ResolveLinks(const std::string& path, int& error) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) {
            error = errno;
            return {};
        }
        link.resize(std::size_t(n));
        p = !link.empty() && link[0] == '/' ? link : FolderOf(p) + link;
    }
    error = ELOOP;
    return {};
}

// Parses "<prefix><pid>-<n>.tmp"; 0 when the name is not one of ours.
pid_t TempOwner(const char* name) {
    const std::size_t prefix = sizeof kSaveTempPrefix - 1;
    if (std::strncmp(name, kSaveTempPrefix, prefix) != 0)
        return 0;
    const char* p = name + prefix;
    long pid = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9' && pid < 100000000; ++p, digits = true)
        pid = pid * 10 + (*p - '0');
    if (!digits || *p++ != '-')
        return 0;
    if (!(*p >= '0' && *p <= '9'))
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    return std::strcmp(p, ".tmp") == 0 ? pid_t(pid) : 0;
}

// Removes temporaries that a save which never finished left behind: their process is gone,
// or they are older than a day (a process of another machine or namespace). One folder is
// looked at once in a while, not at every save: saving many files into a large folder
// (a frame export) would otherwise read the whole folder per file.
void RemoveStaleTemps(int dir_fd, const std::string& folder) {
    struct stat self_st {};
    if (::fstat(dir_fd, &self_st) != 0)
        return;
    {
        static std::mutex mutex;
        static std::map<std::string, std::chrono::steady_clock::time_point> looked_at;
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string key =
            std::to_string(self_st.st_dev) + ":" + std::to_string(self_st.st_ino) + ":" + folder;
        const auto now = std::chrono::steady_clock::now();
        const auto found = looked_at.find(key);
        if (found != looked_at.end() && now - found->second < std::chrono::seconds(5))
            return;
        if (looked_at.size() >= 64)
            looked_at.clear();
        looked_at[key] = now;
    }
    const int listing = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return;
    }
    const std::time_t now = std::time(nullptr);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const pid_t owner = TempOwner(e->d_name);
        if (owner <= 0 || owner == self)
            continue;
        struct stat st {};
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const bool gone = ::kill(owner, 0) != 0 && errno == ESRCH;
        if (gone || now - st.st_mtime > 24 * 3600)
            ::unlinkat(dir_fd, e->d_name, 0);
    }
    ::closedir(d);
}

}  // namespace

std::string SaveReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "too many symbolic links";
    case EISDIR: return "it is a folder";
    case EIO: return "input/output error";
    default: {
        std::string text = std::strerror(error);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = char(text[0] - 'A' + 'a');
        return text;
    }
    }
}

std::string SaveFailureText(const std::string& path, const std::string& reason) {
    return "Cannot save \"" + path + "\": " + reason + ".";
}

TFileSave::TFileSave(const std::string& path) : path_(path) {
    if (path.empty() || path.back() == '/')
        Throw(EISDIR);
    int error = 0;
    target_ = ResolveLinks(path, error);
    if (error)
        Throw(error);

    // Everything below works relative to the open folder, so the temporary file is still
    // removed (or renamed into place) when the folder is renamed meanwhile.
    const std::string folder = FolderOf(target_);
    name_ = target_.substr(folder.size());
    if (name_.empty()) {
        // A link to "sub/" names a folder, or one that is not there.
        struct stat st {};
        Throw(::stat(target_.c_str(), &st) == 0 ? EISDIR : errno);
    }
    const char* dir = folder.empty() ? "." : folder.c_str();
    dir_fd_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0 && errno == EACCES)
        dir_fd_ = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);  // searchable, not listable
    if (dir_fd_ < 0)
        Throw(errno);

    struct stat st {};
    if (::fstatat(dir_fd_, name_.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            Throw(EISDIR);
        if (!S_ISREG(st.st_mode))
            Fail("it is not a regular file");
        // A read-only file system says so before any permission; root passes the
        // permission check for any file, so the write bits are looked at too.
        const int denied = ::faccessat(dir_fd_, name_.c_str(), W_OK, 0) == 0 ? 0 : errno;
        if (denied == EROFS)
            Throw(EROFS);
        if ((st.st_mode & 0222) == 0 || denied != 0)
            Fail("the file is read-only");
        keep_mode_ = true;
        mode_ = std::uint32_t(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        Throw(errno);
    }

    RemoveStaleTemps(dir_fd_, folder);
    static std::atomic<unsigned> counter{0};
    const std::string stem = kSaveTempPrefix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = stem + std::to_string(counter.fetch_add(1)) + ".tmp";
        fd_ = ::openat(dir_fd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int e = errno;
        temp_.clear();
        Throw(e);
    }
    if (keep_mode_) {
        ::fchmod(fd_, mode_t(mode_));
        // Best effort: only the owner or root can hand the file back to its owner.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd_, st.st_uid, st.st_gid);
    }
}

TFileSave::~TFileSave() { Abandon(); }

void TFileSave::Abandon() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty() && dir_fd_ >= 0)
        ::unlinkat(dir_fd_, temp_.c_str(), 0);
    temp_.clear();
    if (dir_fd_ >= 0)
        ::close(dir_fd_);
    dir_fd_ = -1;
}

void TFileSave::Throw(int error) { Fail(SaveReason(error)); }

void TFileSave::Fail(const std::string& reason) {
    Abandon();
    throw SaveError(SaveFailureText(path_, reason));
}

bool TFileSave::TryWrite(const void* data, std::size_t size) noexcept {
    if (fd_ < 0 || error_ != 0) {
        if (error_ == 0)
            error_ = EBADF;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        std::size_t chunk = size;
        const std::int64_t budget = g_fail_after.load();
        if (budget >= 0 && std::uint64_t(budget) < chunk) {
            chunk = std::size_t(budget);
            if (chunk == 0) {
                error_ = g_fail_error.load();
                errno = error_;
                return false;
            }
        }
        const ssize_t n = ::write(fd_, p, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            return false;  // errno still says why
        }
        if (budget >= 0)
            g_fail_after.fetch_sub(n);
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

void TFileSave::Write(const void* data, std::size_t size) {
    if (!TryWrite(data, size))
        Throw(error_);
}

void TFileSave::Commit() {
    if (error_ != 0)
        Throw(error_);
    if (fd_ < 0)
        Throw(EBADF);
    if (::fsync(fd_) != 0)
        Throw(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Throw(errno);
    if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0)
        Throw(errno);
    temp_.clear();
    // The rename itself lasts only once the folder is synced; the new file is in place
    // either way, so a folder that cannot be synced is no failure of the save.
    ::fsync(dir_fd_);
    ::close(dir_fd_);
    dir_fd_ = -1;
}

void SaveFile(const std::string& path, const std::function<void(TFileSave&)>& write) {
    TFileSave file(path);
    write(file);
    file.Commit();
}

void SetSaveWriteFailureForTesting(std::int64_t after_bytes, int error) {
    g_fail_error.store(error);
    g_fail_after.store(after_bytes);
}

}  // namespace quill
