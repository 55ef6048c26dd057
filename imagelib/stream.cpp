/*
 * CBasicStream owns one stdio FILE and closes it on destruction. Each operation returns 0 or false
 * while no file is held, and positions and sizes are reported as int, -1 when they exceed INT_MAX.
 * OpenFileStream creates the streams, and its reading path goes through OpenRegularFileStream.
 */
#include "imagelib/stream.h"

#include <climits>

#include "platform/file_open.h"
#include <sys/types.h>

namespace quill {

CBasicStream::~CBasicStream() {
    if (file)
        std::fclose(file);
}

int CBasicStream::Read(void* buffer, int count) {
    if (!file || count <= 0)
        return 0;
    return int(std::fread(buffer, 1, std::size_t(count), file));
}

int CBasicStream::Write(const void* buffer, int count) {
    if (!file || count <= 0)
        return 0;
    return int(std::fwrite(buffer, 1, std::size_t(count), file));
}

bool CBasicStream::Seek(std::int32_t offset, int origin) {
    if (!file)
        return false;
    const int whence = origin == 1 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
    return ::fseeko(file, off_t(offset), whence) == 0;
}

int CBasicStream::Tell() {
    if (!file)
        return 0;
    const off_t pos = ::ftello(file);
    if (pos < 0 || pos > INT_MAX)
        return -1;
    return int(pos);
}

int CBasicStream::Size() {
    if (!file)
        return 0;
    const off_t here = ::ftello(file);
    // Size seeks to the end and then back to the saved position, and it seeks back before the
    // range check. A file larger than INT_MAX therefore still leaves the position where it was.
    if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ::ftello(file);
    ::fseeko(file, here, SEEK_SET);
    if (end < 0 || end > INT_MAX)
        return -1;
    return int(end);
}

CBasicStream* OpenFileStream(const std::string& path, int mode) {
    // Reading never blocks on a named pipe or device: only regular files are opened.
    std::FILE* f = mode == 2 ? std::fopen(path.c_str(), "wb") : OpenRegularFileStream(path);
    if (!f)
        return nullptr;
    return new CBasicStream(f);
}

}  // namespace quill
