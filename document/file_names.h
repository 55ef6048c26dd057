// Parts of a path as the document shows and compares them. Paths use "/".
#pragma once

#include <string>

namespace docpath {

// The text after the last "/", or the whole path when it has none.
std::string FileNamePart(const std::string& path);

// The file-name part without its extension (from the last "." of the file-name part on).
std::string FileNameWithoutExtension(const std::string& path);

}  // namespace docpath
