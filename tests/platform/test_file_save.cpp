#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_open.h"
#include "platform/file_save.h"
#include "platform/ini_file.h"

namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        char tmpl[] = "/tmp/quill-save-test-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(sub.empty() ? path_ : path_ + "/" + sub))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void Save(const std::string& path, const std::string& text) {
    quill::SaveFile(path, [&](quill::TFileSave& out) { out.Write(text.data(), text.size()); });
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The message of the SaveError that saving text to path throws; empty when it saves.
std::string SaveFailure(const std::string& path, const std::string& text) {
    try {
        Save(path, text);
    } catch (const quill::SaveError& e) {
        return e.Text();
    }
    return {};
}

TEST(FileSave, NewAndReplacedFilesWithTheirPermissions) {
    Folder dir;
    const std::string path = dir / "a.txt";
    const mode_t mask = ::umask(022);
    Save(path, "first");
    EXPECT_EQ(Read(path), "first");
    EXPECT_EQ(ModeOf(path), 0644u);

    ::chmod(path.c_str(), 0640);
    Save(path, "second");
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(ModeOf(path), 0640u);
    ::umask(mask);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
}

// A symbolic link stays a link; the file it names is replaced in its own folder.
TEST(FileSave, SavesThroughSymbolicLinks) {
    Folder dir;
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    Write(dir / "real/target.txt", "old");
    ::chmod((dir / "real/target.txt").c_str(), 0600);
    ASSERT_EQ(::symlink("../real/target.txt", (dir / "links/relative.txt").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "links/relative.txt").c_str(), (dir / "chain.txt").c_str()), 0);
    ASSERT_EQ(::symlink("dangling-target.txt", (dir / "real/dangling.txt").c_str()), 0);

    for (const char* link : {"links/relative.txt", "chain.txt"}) {
        Save(dir / link, link);
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_EQ(Read(dir / "real/target.txt"), link);
        EXPECT_EQ(ModeOf(dir / "real/target.txt"), 0600u);
    }
    // A link to a file not there yet makes the file.
    Save(dir / "real/dangling.txt", "made");
    EXPECT_TRUE(fs::is_symlink(dir / "real/dangling.txt"));
    EXPECT_EQ(Read(dir / "real/dangling-target.txt"), "made");

    EXPECT_EQ(dir.Entries("real"), (std::vector<std::string>{"dangling-target.txt", "dangling.txt", "target.txt"}));
    EXPECT_EQ(dir.Entries("links"), std::vector<std::string>{"relative.txt"});

    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    EXPECT_NE(SaveFailure(dir / "loop-a", "x").find("too many symbolic links"), std::string::npos);
}

TEST(FileSave, RefusalsNameTheFileAndTheReason) {
    Folder dir;
    Write(dir / "ro.txt", "old");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    fs::create_directories(dir / "folder.txt");
    ::mkfifo((dir / "pipe.txt").c_str(), 0644);
    // Links whose target ends in "/": to a folder, to none.
    ASSERT_EQ(::symlink("folder.txt/", (dir / "to-folder.txt").c_str()), 0);
    ASSERT_EQ(::symlink("absent/", (dir / "to-absent.txt").c_str()), 0);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir / "ro.txt", "the file is read-only"},
        {dir / "folder.txt", "it is a folder"},
        {dir / "to-folder.txt", "it is a folder"},
        {dir / "to-absent.txt", "the folder does not exist"},
        {dir / "pipe.txt", "it is not a regular file"},
        {dir / "missing/x.txt", "the folder does not exist"},
        {dir / std::string(256, 'n'), "the name is too long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveFailure(c.path, "new"), "Cannot save \"" + c.path + "\": " + c.reason + ".");
    EXPECT_EQ(Read(dir / "ro.txt"), "old");
    EXPECT_EQ(ModeOf(dir / "ro.txt"), 0444u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.txt", "pipe.txt", "ro.txt", "to-absent.txt",
                                                       "to-folder.txt"}));
    EXPECT_TRUE(dir.Entries("folder.txt").empty());
}

// The temporary name does not grow with the target's: a name of 250 bytes saves.
TEST(FileSave, LongNamesSave) {
    Folder dir;
    const std::string path = dir / (std::string(246, 'x') + ".png");
    Save(path, "long");
    Save(path, "longer");
    EXPECT_EQ(Read(path), "longer");
    EXPECT_EQ(dir.Entries().size(), 1u);
}

TEST(FileSave, FailedWritesLeaveTheOldFileAndSayWhy) {
    Folder dir;
    const std::string path = dir / "a.txt";
    Write(path, "old");
    struct Case {
        int error;
        const char* reason;
    } cases[] = {{ENOSPC, "disk full"}, {EDQUOT, "disk full"}, {EIO, "input/output error"}};
    for (const Case& c : cases) {
        for (std::int64_t after : {0, 3}) {
            quill::SetSaveWriteFailureForTesting(after, c.error);
            EXPECT_EQ(SaveFailure(path, "new contents"), "Cannot save \"" + path + "\": " + c.reason + ".");
            quill::SetSaveWriteFailureForTesting(-1, 0);
            EXPECT_EQ(Read(path), "old");
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
        }
    }
    // A writer that throws abandons the save the same way.
    EXPECT_THROW(quill::SaveFile(path,
                                 [](quill::TFileSave& out) {
                                     out.Write("x", 1);
                                     throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.txt"});
}

// The folder is held from the start: when it is renamed during a save, a failed save
// still removes its temporary file there, and a completed one lands there.
TEST(FileSave, AFolderRenamedDuringTheSaveKeepsNoTemporaryFile) {
    Folder dir;
    fs::create_directories(dir / "out");
    Write(dir / "out/a.txt", "old");
    {
        quill::TFileSave failing(dir / "out/a.txt");
        quill::TFileSave completing(dir / "out/b.txt");
        failing.Write("new", 3);
        completing.Write("new", 3);
        fs::rename(dir / "out", dir / "moved");
        EXPECT_EQ(dir.Entries("moved").size(), 3u);
        quill::SetSaveWriteFailureForTesting(0, ENOSPC);
        EXPECT_THROW(failing.Write("more", 4), quill::SaveError);
        quill::SetSaveWriteFailureForTesting(-1, 0);
        completing.Commit();
    }
    EXPECT_EQ(dir.Entries("moved"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Read(dir / "moved/a.txt"), "old");
    EXPECT_EQ(Read(dir / "moved/b.txt"), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"moved"});
}

// Saving over one name of a file with other hard links gives this name the new file only.
TEST(FileSave, OtherHardLinksKeepTheOldContents) {
    Folder dir;
    Write(dir / "a.txt", "old");
    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    Save(dir / "a.txt", "new");
    EXPECT_EQ(Read(dir / "a.txt"), "new");
    EXPECT_EQ(Read(dir / "b.txt"), "old");
}

// A read-only file system is named as such, for a file there and for a new one, whatever
// the file's own permission bits. Needs a private mount namespace (root); the message of
// the error number is checked everywhere.
TEST(FileSave, AReadOnlyFileSystemIsNamed) {
    EXPECT_EQ(quill::SaveReason(EROFS), "read-only file system");
    Folder dir;
    const std::string mount = dir / "mnt";
    fs::create_directories(mount);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string report;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0) {
            report = "skip";
        } else {
            Write(mount + "/w.txt", "old");
            Write(mount + "/r.txt", "old");
            ::chmod((mount + "/r.txt").c_str(), 0444);
            if (::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                report = "skip";
            else
                for (const char* name : {"w.txt", "r.txt", "new.txt"})
                    report += SaveFailure(mount + "/" + name, "new") + "\n" + Read(mount + "/w.txt") + "\n";
        }
        (void)!::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (report == "skip")
        GTEST_SKIP() << "no private mount namespace";
    std::string expected;
    for (const char* name : {"w.txt", "r.txt", "new.txt"})
        expected += "Cannot save \"" + mount + "/" + name + "\": read-only file system.\nold\n";
    EXPECT_EQ(report, expected);
}

// A save killed half-way leaves its temporary file; the next save in that folder removes
// it, while one of a process still running stays.
TEST(FileSave, KilledSavesLeaveNothingForGood) {
    Folder dir;
    const std::string path = dir / "a.txt";
    Write(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        quill::TFileSave save(path);
        save.Write("half", 4);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string leftover = entries[0];
    EXPECT_EQ(leftover.rfind(quill::kSaveTempPrefix + std::to_string(child) + "-", 0), 0u) << leftover;
    EXPECT_EQ(entries[1], "a.txt");
    EXPECT_EQ(Read(path), "old");

    // Not ours to remove: the process is alive (the test's own parent).
    const std::string alive = quill::kSaveTempPrefix + std::to_string(::getppid()) + "-7.tmp";
    Write(dir / alive, "busy");

    Save(path, "new");
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{alive, "a.txt"}));
}

// Every reader of a path opens it without blocking and takes only regular files; a test
// that would hang is ended by the alarm.
TEST(FileOpen, NamedPipesAndFoldersAreRefusedAtOnce) {
    Folder dir;
    ::mkfifo((dir / "pipe").c_str(), 0644);
    fs::create_directories(dir / "folder");
    Write(dir / "file", "text");
    ::alarm(20);
    std::string reason;
    EXPECT_EQ(quill::OpenRegularFile(dir / "pipe", &reason), -1);
    EXPECT_EQ(reason, "it is not a regular file");
    EXPECT_EQ(quill::OpenRegularFileStream(dir / "folder", &reason), nullptr);
    EXPECT_EQ(reason, "it is a folder");
    EXPECT_EQ(quill::OpenRegularFile(dir / "none", &reason), -1);
    EXPECT_EQ(reason, "the folder does not exist");
    const int fd = quill::OpenRegularFile(dir / "file");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);

    // Settings at a named pipe read as empty, and start-up goes on.
    TIniFile ini(dir / "pipe");
    EXPECT_EQ(ini.Text(), "");
    ::alarm(0);
}

// Many keys or sections, and duplicates found whatever their case, in linear time.
TEST(IniFile, ManyKeysAndSectionsKeepTheirMeaning) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\nK=dup\n";
    text += "[s5]\nk=later\nnew=1\n";
    TIniFile ini("");
    ini.Parse(text);
    EXPECT_EQ(ini.ReadString("s99999", "K", ""), "99999");
    EXPECT_EQ(ini.ReadString("S5", "k", ""), "5");
    EXPECT_EQ(ini.ReadString("s5", "NEW", ""), "1");
    ini.WriteString("s7", "K", "changed");
    ini.WriteString("s100000", "k", "added");
    EXPECT_EQ(ini.ReadString("S7", "k", ""), "changed");
    const std::string out = ini.Text();
    EXPECT_NE(out.find("[S7]\nk=changed\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\n[s100000]\nk=added\n")) << out.substr(out.size() - 40);
}

}  // namespace
