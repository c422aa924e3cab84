/*
 * Holds the installed extensions and player as plain pointers it does not own, each getter falling
 * back to a built-in default object, so that setting null brings the default back.
 */
#include "location/LocationLinks.h"

namespace {

LocationExtensions defaultExtensions;
LocationExtensions* installedExtensions = nullptr;
LocationPlayer defaultPlayer;
LocationPlayer* installedPlayer = nullptr;

} // namespace

void SetLocationExtensions(LocationExtensions* extensions) { installedExtensions = extensions; }
LocationExtensions& GetLocationExtensions() { return installedExtensions ? *installedExtensions : defaultExtensions; }
void SetLocationPlayer(LocationPlayer* player) { installedPlayer = player; }
LocationPlayer& GetLocationPlayer() { return installedPlayer ? *installedPlayer : defaultPlayer; }
