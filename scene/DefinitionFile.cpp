#include "scene/DefinitionFile.h"

#include <string>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"

namespace {

void LogOutside(const char* path, const char* what)
{
    traceLog->Printf("%s \"%s\" lies outside the game and save directories\n", what ? what : "File", path);
}

// What a reader needs of its file: nothing (a missing file is normal), the file, or an entry in it.
enum class Need { kNothing, kFile, kEntry };

bool ReadLists(const char* path, Need need, const char* what, const std::function<void(const ParconNode& list)>& each)
{
    if (!path) return false;
    const bool required = need != Need::kNothing;
    const char* kind = what ? what : "File";
    // The open and the parser's second try of a file that did not open look up the same
    // directories: once is enough.
    platform::LookupBatch batch;
    Parcon parser;
    PakFile file;
    const bool opened = file.Open(path) == kStreamOk;
    if (file.Refused()) {
        const char* refusal = file.OpenResult() == platform::DataOpen::kOutside
                                  ? "lies outside the game and save directories"
                                  : "is not a regular file";
        traceLog->Printf("%s \"%s\" %s\n", kind, path, refusal);
        if (need == Need::kEntry) FatalError("%s \"%s\" %s", kind, path, refusal);
        return false;
    }
    std::string content;
    bool read = false;
    if (opened) {
        content = file.ReadAll();
        read = file.State() == kStreamOk;
        file.Close();
    }
    if (read) {
        parser.ParseMemory(content.data(), content.size(), path);
    } else if (!parser.Parse(path, required)) {
        // Missing or not readable: the parser's own open decides, and a required file it cannot
        // open is its fatal error.
        return false;
    }
    if (!parser.Root()) return false;
    const ParconNode& root = *parser.Root();
    if (const char* damage = parser.Damage()) FatalError("%s \"%s\" is damaged: %s", kind, path, damage);
    if (need == Need::kEntry && !parser.HoldsList()) FatalError("%s \"%s\" holds no entry", kind, path);
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        if (item->IsList()) each(*item);
    }
    return true;
}

} // namespace

bool CheckDataPath(const char* path, const char* what)
{
    if (!path) return false;
    if (platform::IsInsideRoots(platform::ResolvePath(path))) return true;
    LogOutside(path, what);
    return false;
}

bool ReadDefinitionLists(const char* path, bool required, const char* what,
                         const std::function<void(const ParconNode& list)>& each)
{
    return ReadLists(path, required ? Need::kFile : Need::kNothing, what, each);
}

void ReadDefinitionEntries(const char* path, const char* what, const std::function<void(const ParconNode& list)>& each)
{
    ReadLists(path, Need::kEntry, what, each);
}
