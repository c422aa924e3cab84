#include "scene/DefinitionFile.h"

#include "core/base/Log.h"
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
    // The check and the parser's open look up the same directories: once is enough.
    platform::LookupBatch batch;
    if (!CheckDataPath(path, what)) return false;
    Parcon parser;
    if (!parser.Parse(path, required) || !parser.Root()) return false;
    const ParconNode& root = *parser.Root();
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode* item = root.At(i);
        if (item->IsList()) each(*item);
    }
    return true;
}
