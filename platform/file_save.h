// The one way the program replaces a file: the new contents go to a temporary file in the
// target's folder, which is synced and renamed over the target only when complete, and the
// folder is synced after. A failure leaves the old file as it was.
//
//   quill::SaveFile(path, [&](quill::TFileSave& out) { out.Write(data, size); });
//
// A target that is a symbolic link is saved through: the file it points to is replaced in
// its own folder and the link stays. A file with other hard links is not saved through:
// this name gets the new file and every other name keeps the old contents. The replaced
// file keeps its permission bits. A target without write permission is refused. The
// folder is held open from the start, so a save whose folder is renamed meanwhile still
// completes into it, or removes its temporary file there when it fails. Temporary files are
// named ".quill-save-<pid>-<n>.tmp"; one left by a process that no longer runs (a killed
// save) is removed by a later save in that folder (each process looks at a folder's
// entries at its first save there and then at most every few seconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/message_text.h"

namespace quill {

// A message for the user naming the file and the reason, e.g.
// Cannot save "/home/a/x.png": disk full.
class SaveError : public MessageText {
public:
    using MessageText::MessageText;
};

// The user's words for a system error number: "disk full", "permission denied", ...
std::string SaveReason(int error);
std::string SaveFailureText(const std::string& path, const std::string& reason);

class TFileSave {
public:
    // Creates the temporary file; throws SaveError when the target cannot be replaced ("the
    // file is read-only" for the file, "read-only file system" for its file system).
    explicit TFileSave(const std::string& path);
    TFileSave(const TFileSave&) = delete;
    TFileSave& operator=(const TFileSave&) = delete;
    // Removes the temporary file unless committed.
    ~TFileSave();

    // Throws SaveError.
    void Write(const void* data, std::size_t size);
    // For writers called back from C code, which must not throw: false on failure, and the
    // reason is thrown by Commit.
    bool TryWrite(const void* data, std::size_t size) noexcept;
    // Syncs, renames over the target and syncs the folder; throws SaveError (the temporary
    // file is then removed and the target left as it was).
    void Commit();
    void Abandon() noexcept;

    // As asked, and the file really replaced (symbolic links followed).
    const std::string& Path() const { return path_; }
    const std::string& Target() const { return target_; }
    bool Failed() const { return error_ != 0; }

private:
    [[noreturn]] void Throw(int error);
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;
    std::string target_;
    std::string name_;  // of the target in its folder
    std::string temp_;  // likewise
    int dir_fd_ = -1;
    int fd_ = -1;
    int error_ = 0;
    bool keep_mode_ = false;
    std::uint32_t mode_ = 0;
};

// Runs write on a new TFileSave and commits it; any exception from write abandons the save.
void SaveFile(const std::string& path, const std::function<void(TFileSave&)>& write);

// The prefix of every temporary name, for tests and clean-ups.
inline constexpr const char kSaveTempPrefix[] = ".quill-save-";

// Tests: makes writes fail with error once after_bytes bytes have been written by saves
// (negative: never, the default).
void SetSaveWriteFailureForTesting(std::int64_t after_bytes, int error);

}  // namespace quill
