#include "scene/DefinitionFile.h"

#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"

bool CheckDataPath(const char* path, const char* what)
{
    if (!path) return false;
    if (platform::IsInsideRoots(platform::ResolvePath(path))) return true;
    traceLog->Printf("%s \"%s\" lies outside the game and save directories\n", what ? what : "File", path);
    return false;
}

bool ReadDefinitionLists(const char* path, bool required, const char* what,
                         const std::function<void(const ParconNode& list)>& each)
{
    if (!path) return false;
    // The check and the open are one step for a file inside the game directory; any other path
    // looks up the same directories twice, once is enough.
    platform::LookupBatch batch;
    Parcon parser;
    PakFile file;
    bool refused = false;
    const bool opened = file.OpenForReadInsideRoots(path, &refused) == kStreamOk;
    if (refused) {
        traceLog->Printf("%s \"%s\" lies outside the game and save directories\n", what ? what : "File", path);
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
        // Not opened here (missing, an archive entry, the save directory) or not readable: the
        // parser's own open decides, and a required file it cannot open is its fatal error.
        return false;
    }
    if (!parser.Root()) return false;
    const ParconNode& root = *parser.Root();
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        if (item->IsList()) each(*item);
    }
    return true;
}
