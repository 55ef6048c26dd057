// Looking at what a folder holds, for a question asked before files are replaced.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quill {

// Calls visit with the name of each entry of folder (empty: the working folder), "." and
// ".." included, in the system's order, holding one name at a time. False when the folder
// cannot be listed to its end: missing, not a folder, or not readable (a folder can let
// files be made and looked up in it and still refuse its list); the names read before a
// failing read have been visited, so the caller must then look name by name.
bool ForEachFolderEntry(const std::string& folder, const std::function<void(std::string_view name)>& visit);

// Whether anything is at path: a file, a folder, or a symbolic link, which is not followed
// (a link to nothing is there too).
bool PathExists(const std::string& path);

}  // namespace quill
