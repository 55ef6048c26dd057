// Opening a path for reading without ever blocking: a named pipe or a device named like a
// file would otherwise hang the open or never end, so only regular files are opened.
#pragma once

#include <cstdio>
#include <string>

namespace quill {

// A descriptor for reading, or -1 with *reason saying why in the user's words ("not a
// regular file", "permission denied", ...). The descriptor blocks again once opened.
int OpenRegularFile(const std::string& path, std::string* reason = nullptr);

// The same as a stdio stream ("rb"); null on failure.
std::FILE* OpenRegularFileStream(const std::string& path, std::string* reason = nullptr);

}  // namespace quill
