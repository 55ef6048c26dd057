// A folder this thread can make files in and look names up in but cannot list: mode 0300,
// while a Closed scope lasts. Mode bits do not hold root back, so under root the folder
// then belongs to another user id and this thread's file access goes through that id
// (leaving user id 0 for file access drops root's right to pass mode bits). Files made
// meanwhile belong to that id. The folder lies in /tmp, which every user id can search.
#pragma once

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

class UnlistableFolder {
public:
    static constexpr uid_t kOtherUser = 65534;

    UnlistableFolder() {
        char pattern[] = "/tmp/quill-unlistable-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            throw std::runtime_error("mkdtemp failed");
        path = made;
    }
    ~UnlistableFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    UnlistableFolder(const UnlistableFolder&) = delete;
    UnlistableFolder& operator=(const UnlistableFolder&) = delete;

    std::string Write(const std::string& name, const std::string& text) const {
        const std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    class Closed {
    public:
        explicit Closed(const UnlistableFolder& folder) : path_(folder.path), root_(::geteuid() == 0) {
            if (root_ && ::chown(path_.c_str(), kOtherUser, kOtherUser) != 0)
                throw std::runtime_error("chown failed: " + path_);
            if (::chmod(path_.c_str(), 0300) != 0)
                throw std::runtime_error("chmod failed: " + path_);
            if (root_) {
                ::setfsuid(kOtherUser);
                if (uid_t(::setfsuid(uid_t(-1))) != kOtherUser)
                    throw std::runtime_error("setfsuid failed");
            }
        }
        ~Closed() {
            if (root_)
                ::setfsuid(0);
            ::chmod(path_.c_str(), 0700);
        }
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;

    private:
        std::string path_;
        bool root_;
    };

    std::string path;
};

}  // namespace testsupport
