#include "game/save/GameInfo.h"

#include <vector>

#include "core/io/AtomicFile.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

namespace {

// More than any info file holds: the header and a title of any length the writer allows.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

void PutWord(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

std::uint32_t GetWord(std::string_view bytes, std::size_t at)
{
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
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

} // namespace

std::string SaveInfoPath(const std::string& savePath) { return Stem(savePath) + ".inf"; }

std::string SavePicturePath(const std::string& savePath) { return Stem(savePath) + "_image.tga"; }

std::string GameInfo::Encode() const
{
    std::string out;
    PutWord(out, time);
    PutWord(out, flags);
    PutWord(out, reserved);
    if (title) {
        out += *title;
        out.push_back('\0');
    }
    return out;
}

bool GameInfo::Decode(std::string_view bytes)
{
    if (bytes.size() < kHeaderBytes) return false;
    time = GetWord(bytes, 0);
    flags = GetWord(bytes, 4);
    reserved = GetWord(bytes, 8);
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
    std::string native;
    if (!platform::ResolveExisting(path, native)) return false;
    std::vector<unsigned char> bytes;
    if (!platform::ReadRegularFile(native, kMaxInfoBytes, bytes)) return false;
    return Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
