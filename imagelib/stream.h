// A minimal byte stream over C standard-library files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quill {

class CStream {
public:
    virtual ~CStream() = default;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // origin 1: from the start, 2: from the end, anything else: from the current position.
    virtual bool Seek(std::int32_t offset, int origin) = 0;
    // -1 when the position cannot be told or does not fit.
    virtual int Tell() = 0;
    virtual int Size() = 0;
};

class CBasicStream : public CStream {
public:
    std::FILE* file = nullptr;

    explicit CBasicStream(std::FILE* f) : file(f) {}
    CBasicStream(const CBasicStream&) = delete;
    CBasicStream& operator=(const CBasicStream&) = delete;
    ~CBasicStream() override;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    bool Seek(std::int32_t offset, int origin) override;
    int Tell() override;
    int Size() override;
};

// Mode 2 opens for writing ("wb"), any other mode for reading ("rb"). Null when the file
// cannot be opened; the caller owns the stream.
CBasicStream* OpenFileStream(const std::string& path, int mode);

}  // namespace quill
