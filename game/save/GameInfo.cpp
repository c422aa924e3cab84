/*
 * Encodes and decodes a save's info record, names the files that go with a save, and supplies the
 * times by which saves are ordered. Write and Read wrap Encode and Decode with file access. The
 * record stores whole seconds only, so the finer order comes from the save file's write time:
 * SaveMomentNow gives a unique moment, SetFileWriteTime stamps it on a file, and FileWriteTime
 * reads it back for OrderTime.
 */
#include "game/save/GameInfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

#include "core/io/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

namespace {

void PutWord(std::string& out, std::uint32_t value)
{
    // Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

std::uint32_t GetWord(std::string_view bytes, std::size_t at)
{
    // The caller must make sure that four bytes exist from the offset on.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The path without the extension of its last component.
std::string Stem(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/quick" has no extension and stays
    // whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// At most limit bytes of the text, up to its first zero byte, not ending inside a UTF-8
// character.
std::string_view BoundedTitle(std::string_view text, std::size_t limit)
{
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() <= limit) return text;
    // text[end] is the first byte dropped. If a two-byte character fills bytes 254 and 255 and the
    // limit is 255, byte 255 is a continuation, so end steps back to 254 and the whole character
    // goes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

} // namespace

std::string SaveInfoPath(const std::string& savePath) { return Stem(savePath) + ".inf"; }

std::string SavePicturePath(const std::string& savePath) { return Stem(savePath) + "_image.tga"; }

std::string GameInfo::Encode() const
{
    std::string out;
    PutWord(out, time);
    PutWord(out, flags);
    PutWord(out, nanoseconds);
    // An empty title still writes its zero byte, 13 bytes in all, so Decode can tell it from no
    // title, which ends at 12.
    if (title) {
        out += BoundedTitle(*title, kMaxTitle);
        out.push_back('\0');
    }
    return out;
}

std::int64_t GameInfo::OrderTime(std::int64_t fileTime) const
{
    constexpr std::int64_t kSecond = 1000000000;
    // Widened before multiplying, since the product does not fit in 32 bits.
    const std::int64_t second = static_cast<std::int64_t>(time) * kSecond;
    if (nanoseconds != 0 && nanoseconds < kSecond) return second + nanoseconds;
    if (fileTime <= 0) return second;
    // For second 100, a file written at 100.25 s gives 100.25, one written at 107 s gives
    // 100.999999999 and one at 98 s gives 100, so a file time never moves a save out of its
    // second.
    return second + std::clamp<std::int64_t>(fileTime - second, 0, kSecond - 1);
}

void GameInfo::SetTime(std::int64_t moment)
{
    time = static_cast<std::uint32_t>(moment / 1000000000);
    nanoseconds = 0;
}

bool SetFileWriteTime(const std::string& nativePath, std::int64_t moment)
{
    const std::chrono::sys_time<std::chrono::nanoseconds> at{std::chrono::nanoseconds(moment)};
    std::error_code failed;
    std::filesystem::last_write_time(nativePath, std::chrono::file_clock::from_sys(at), failed);
    return !failed;
}

std::int64_t SaveMomentNow()
{
    static std::atomic<std::int64_t> last{0};
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    std::int64_t before = last.load();
    do {
        // If the last moment was 500 and the clock says 480, the result is 501. A failed exchange
        // reloads before, so the test runs again against the other thread's value.
        if (now <= before) now = before + 1;
    } while (!last.compare_exchange_weak(before, now));
    return now;
}

std::int64_t FileWriteTime(const std::string& nativePath)
{
    std::error_code failed;
    const auto written = std::filesystem::last_write_time(nativePath, failed);
    // OrderTime takes 0 as an unknown file time.
    if (failed) return 0;
    const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
}

bool GameInfo::Decode(std::string_view bytes)
{
    // Tested before any field is set, so a short input leaves the info unchanged.
    if (bytes.size() < kHeaderBytes) return false;
    time = GetWord(bytes, 0);
    flags = GetWord(bytes, 4);
    nanoseconds = GetWord(bytes, 8);
    std::string_view rest = bytes.substr(kHeaderBytes);
    if (rest.empty()) {
        title.reset();
        return true;
    }
    const std::size_t zero = rest.find('\0');
    if (zero != std::string_view::npos) rest = rest.substr(0, zero);
    if (rest.size() > kMaxTitle) rest = rest.substr(0, kMaxTitle);
    title = std::string(rest);
    return true;
}

bool GameInfo::Write(const std::string& path, std::string* error) const
{
    const std::string bytes = Encode();
    return WriteFileAtomic(path.c_str(), bytes.data(), bytes.size(), error);
}

bool GameInfo::Read(const std::string& path)
{
    // A title longer than the reader takes is cut (Decode), however long the file: only the head
    // that holds what is taken is read.
    std::vector<unsigned char> bytes;
    // At most 267 bytes; the title's zero byte may lie beyond them, which Decode accepts.
    if (!platform::ReadDataFileHead(path, kHeaderBytes + kMaxTitle, bytes)) return false;
    return Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
