// A write stream into a growing string: for writers that take a Stream (the TGA writer, the
// location's text writer) when the bytes are wanted in memory rather than in a file. Open from
// the start; reading fails (read error) and gives zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/io/Stream.h"

class StringStream final : public Stream {
public:
    StringStream() { SetError(kStreamOk); }
    void Close() override {}
    bool Read(void* destination, std::size_t count) override
    {
        std::memset(destination, 0, count);
        SetError(kStreamReadError);
        return false;
    }
    bool Write(const void* source, std::size_t count) override
    {
        if (State() != kStreamOk) return false;
        data.append(static_cast<const char*>(source), count);
        return true;
    }
    void Flush() override {}
    void Truncate() override { data.clear(); }
    void Seek(std::int64_t) override {}
    std::int64_t Tell() const override { return static_cast<std::int64_t>(data.size()); }
    std::int64_t Size() const override { return static_cast<std::int64_t>(data.size()); }

    std::string data;
};
