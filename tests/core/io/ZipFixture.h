// Builds zip archives for the pak tests with minizip's writer, including damaged ones.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
    Entry(std::string n, std::string d, bool deflated = true, std::optional<std::uint32_t> storedCrc = {},
          std::optional<std::uint64_t> claimed = {}, std::optional<std::size_t> keep = {})
        : name(std::move(n)), data(std::move(d)), deflate(deflated), crc(storedCrc), claimedSize(claimed),
          keepCompressed(keep)
    {
    }

    std::string name;
    std::string data;
    bool deflate = true;
    // Damage: the stored CRC, the claimed uncompressed size, and how many bytes of the
    // compressed data to keep (the rest is dropped). Unset: the true values.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> claimedSize;
    std::optional<std::size_t> keepCompressed;
};

inline std::string RawDeflate(const std::string& data)
{
    z_stream zs {};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Writes the archive; every entry goes in raw, so damage can be built in on purpose.
inline void MakeZip(const std::filesystem::path& path, const std::vector<Entry>& entries)
{
    std::filesystem::create_directories(path.parent_path());
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64 " + path.string());
    for (const Entry& e : entries) {
        zip_fileinfo zi {};
        std::string payload = e.deflate ? RawDeflate(e.data) : e.data;
        if (e.keepCompressed && *e.keepCompressed < payload.size()) payload.resize(*e.keepCompressed);
        const int method = e.deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip2(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                 Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip2");
        if (!payload.empty() && zipWriteInFileInZip(zf, payload.data(), static_cast<unsigned>(payload.size())) != ZIP_OK)
            throw std::runtime_error("zipWriteInFileInZip");
        const uLong realCrc = crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        const std::uint64_t size = e.claimedSize ? *e.claimedSize : e.data.size();
        if (zipCloseFileInZipRaw64(zf, size, e.crc ? *e.crc : realCrc) != ZIP_OK)
            throw std::runtime_error("zipCloseFileInZipRaw64");
    }
    if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("zipClose");
}

} // namespace ziptest
