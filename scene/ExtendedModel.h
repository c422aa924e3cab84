// `EXTENDED_MODEL` (class bit 0x2): a model whose mesh, size and extras come from a variant of an
// extended-model definition, and which places itself on the location's half-step grid by the
// variant's rules. It holds one use of its definition while it has a variant; its file entry
// stores the definition's name and the variant's index.
#pragma once

#include <memory>

#include "scene/Model.h"

class ExtModelDef;
class ExtModelVariant;

class EXTENDED_MODEL : public MODEL {
public:
    EXTENDED_MODEL();
    ~EXTENDED_MODEL() override;

    void Cleanup() override;
    bool AcceptGridNode(int x, int z, GridNodeList* list, bool freeFlag, bool fillFlag) override;
    const char* GetClassName() const override { return "EXTENDED_MODEL"; }
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;
    bool ClearsGroundPath() const override;
    bool ShouldRemoveOutOfTerrain() const override;

    // A new model of another variant of the definition at this model's place; null when none can
    // be chosen. The caller adds it to the location.
    std::unique_ptr<EXTENDED_MODEL> NewVariant();

    ExtModelDef* definition = nullptr;
    const ExtModelVariant* variant = nullptr;
    // Whether this model holds one use of the definition (given back in Cleanup).
    bool holdsUse = false;
};
