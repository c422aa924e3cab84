// `PATH_CLEANER`: marks the half-step grid node it stands on as blocked for walking, on the
// ground and on bridge decks, when the location builds its walk area. The editor places it on
// the grid.
#pragma once

#include "scene/BaseObject.h"

class PATH_CLEANER : public BASE_OBJECT {
public:
    PATH_CLEANER() { typeBits = kPathCleaner; }
    const char* GetClassName() const override { return "PATH_CLEANER"; }
    const char* NamePrefix() const override { return "c_"; }
    const char* PropertyCallback() const override { return nullptr; }
    bool ClearsGroundPath() const override { return true; }
    bool ClearsBridgePath() const override { return true; }
    bool PlacesFreely() const override { return false; }
    // With a location of W x H cells: nodes 0..2W x 0..2H are appended and accepted.
    bool AcceptGridNode(int x, int z, GridNodeList* list, bool a, bool b) override;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<PATH_CLEANER>(); }
};
