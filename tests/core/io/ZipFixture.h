// Builds zip archives for the pak tests with minizip's writer, including damaged ones.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace ziptest {

struct Entry {
    Entry(std::string n, std::string d, bool deflated = true, std::optional<std::uint32_t> storedCrc = {},
          std::optional<std::uint64_t> claimed = {}, std::optional<std::size_t> keep = {})
        : name(std::move(n)), data(std::move(d)), deflate(deflated), crc(storedCrc), claimedSize(claimed),
          keepCompressed(keep)
    {}

    std::string name;
    std::string data;
    bool deflate = true;
    // Damage: the stored CRC, the claimed uncompressed size, and how many bytes of the
    // compressed data to keep (the rest is dropped). Unset: the true values.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint64_t> claimedSize;
    std::optional<std::size_t> keepCompressed;
    // Layout: an extra field only in the local header (so it is longer than the directory says).
    std::string localExtra;
};

inline std::string RawDeflate(const std::string& data)
{
    z_stream zs{};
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
inline void MakeZip(const std::filesystem::path& path, const std::vector<Entry>& entries, const char* comment = nullptr)
{
    std::filesystem::create_directories(path.parent_path());
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64 " + path.string());
    for (const Entry& e : entries) {
        zip_fileinfo zi{};
        std::string payload = e.deflate ? RawDeflate(e.data) : e.data;
        if (e.keepCompressed && *e.keepCompressed < payload.size()) payload.resize(*e.keepCompressed);
        const int method = e.deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip2(zf, e.name.c_str(), &zi, e.localExtra.empty() ? nullptr : e.localExtra.data(),
                                 static_cast<uInt>(e.localExtra.size()), nullptr, 0, nullptr, method,
                                 Z_DEFAULT_COMPRESSION, 1) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip2");
        if (!payload.empty() &&
            zipWriteInFileInZip(zf, payload.data(), static_cast<unsigned>(payload.size())) != ZIP_OK)
            throw std::runtime_error("zipWriteInFileInZip");
        const uLong realCrc =
            crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        const std::uint64_t size = e.claimedSize ? *e.claimedSize : e.data.size();
        if (zipCloseFileInZipRaw64(zf, size, e.crc ? *e.crc : realCrc) != ZIP_OK)
            throw std::runtime_error("zipCloseFileInZipRaw64");
    }
    if (zipClose(zf, comment) != ZIP_OK) throw std::runtime_error("zipClose");
}

// Writes another method number into the local header and the directory record of the entry
// called name (the bytes stay as they are).
inline void SetMethod(std::string& zip, const std::string& name, std::uint16_t method)
{
    for (const auto& [signature, methodAt, nameAt] :
         {std::tuple<const char*, std::size_t, std::size_t>{"PK\x03\x04", 8, 30}, {"PK\x01\x02", 10, 46}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
            if (zip.compare(at + nameAt, name.size(), name) != 0) continue;
            zip[at + methodAt] = static_cast<char>(method & 0xff);
            zip[at + methodAt + 1] = static_cast<char>(method >> 8);
        }
    }
}

// A one-entry archive (stored) whose sizes and offset stand in ZIP64 records, as archives past
// 4 GB hold them: the directory record says 0xFFFFFFFF and its extra field has the values, the
// end record points to a ZIP64 end record. localOffset replaces the true offset when given.
inline std::string MakeZip64(const std::string& name, const std::string& data,
                             std::optional<std::uint64_t> localOffset = {})
{
    std::string out;
    auto put = [&out](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Local header: sizes in a ZIP64 extra field too.
    put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(0xffffffffu, 4), put(0xffffffffu, 4), put(name.size(), 2), put(20, 2);
    out += name;
    put(1, 2), put(16, 2), put(data.size(), 8), put(data.size(), 8);
    out += data;
    const std::uint64_t dirAt = out.size();
    put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(0xffffffffu, 4), put(0xffffffffu, 4), put(name.size(), 2), put(28, 2), put(0, 2);
    put(0, 2), put(0, 2), put(0, 4), put(0xffffffffu, 4);
    out += name;
    put(1, 2), put(24, 2), put(data.size(), 8), put(data.size(), 8), put(localOffset ? *localOffset : 0, 8);
    const std::uint64_t dirSize = out.size() - dirAt;
    const std::uint64_t end64At = out.size();
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(1, 8), put(1, 8), put(dirSize, 8), put(dirAt, 8);
    put(0x07064b50, 4), put(0, 4), put(end64At, 8), put(1, 4);
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xffff, 2), put(0xffff, 2);
    put(0xffffffffu, 4), put(0xffffffffu, 4), put(0, 2);
    return out;
}

} // namespace ziptest
