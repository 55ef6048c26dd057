/*
 * Takes the last component of a "/" path, with or without its extension.
 */
#include "document/file_names.h"

namespace docpath {

std::string FileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileNameWithoutExtension(const std::string& path) {
    std::string fileName = FileNamePart(path);
    // Searched after the last slash only, so "a.b/c" keeps "c" whole.
    const auto dot = fileName.rfind('.');
    if (dot != std::string::npos)
        fileName.erase(dot);
    return fileName;
}

}  // namespace docpath
