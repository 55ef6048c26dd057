/*
 * Tests ForEachFolderEntry and PathExists on real folders: a listable one, its empty subfolder,
 * one made unlistable by a Closed scope, a missing path and a regular file. Listing reports every
 * name, "." and ".." included, and returns false with no names when the folder cannot be listed.
 * PathExists must still find names one at a time in the unlistable folder, including a dangling
 * symbolic link.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/folder_entries.h"
#include "unlistable_folder_support.h"

namespace {

namespace fs = std::filesystem;

// A folder that can be listed gives every name; one that cannot says so, and the names in
// a folder that can be searched but not listed are still found one by one.
TEST(FolderEntries, ListedWholeOrSaidToBeUnlistable) {
    // dir stays listable throughout, while closed is unlistable only while a Closed scope for it
    // lasts.
    testsupport::UnlistableFolder dir, closed;
    fs::create_directories(dir.path + "/sub");
    for (const testsupport::UnlistableFolder* folder : {&dir, &closed}) {
        folder->Write("a.png", "a");
        ASSERT_EQ(::symlink("nowhere", (folder->path + "/dangling").c_str()), 0);
    }
    // The path of a regular file serves below as a folder that is not one.
    const std::string file = dir.Write("file", "f");

    const struct {
        std::string folder;
        bool close;  // the folder made unlistable meanwhile
        bool listed;
        std::set<std::string> names;
    } cases[] = {
        {dir.path, false, true, {".", "..", "a.png", "dangling", "file", "sub"}},
        {dir.path + "/", false, true, {".", "..", "a.png", "dangling", "file", "sub"}},
        {dir.path + "/sub", false, true, {".", ".."}},
        {closed.path, false, true, {".", "..", "a.png", "dangling"}},
        {closed.path, true, false, {}},
        {dir.path + "/missing", false, false, {}},
        {file, false, false, {}},
        {file + "/", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + (c.close ? " closed" : ""));
        std::unique_ptr<testsupport::UnlistableFolder::Closed> scope;
        // The scope ends with this iteration, so the same folder lists fully in the case just
        // before it.
        if (c.close)
            scope = std::make_unique<testsupport::UnlistableFolder::Closed>(closed);
        std::set<std::string> names;
        EXPECT_EQ(quill::ForEachFolderEntry(c.folder, [&](std::string_view name) { names.emplace(name); }), c.listed);
        EXPECT_EQ(names, c.names);
    }

    const auto lookUp = [](const std::string& in) {
        SCOPED_TRACE(in);
        EXPECT_TRUE(quill::PathExists(in + "a.png"));
        // A dangling link counts as existing: the link is in the folder even though its target is
        // not.
        EXPECT_TRUE(quill::PathExists(in + "dangling"));
        EXPECT_TRUE(quill::PathExists(in + "."));
        EXPECT_FALSE(quill::PathExists(in + "b.png"));
    };
    lookUp(dir.path + "/");
    {
        const testsupport::UnlistableFolder::Closed scope(closed);
        lookUp(closed.path + "/");
    }
    // "." below a missing folder or below a regular file must not count as existing.
    EXPECT_FALSE(quill::PathExists(dir.path + "/missing/."));
    EXPECT_FALSE(quill::PathExists(file + "/."));
}

}  // namespace
