// Effects that make effects: a group loads its members with itself and starts them with itself, a
// spiral makes its ring of members anew at every start, and either may hold the other or itself.
// Every such making shares one budget for the outermost load or start that began it, whatever
// kinds take part: members are made at most kMaxDepth levels deep and kMaxMembers in all, and the
// cut is reported once (trace log and console) instead of loading without end. With a budget per
// kind, a group holding a spiral of itself started a fresh budget at every ring member: one effect
// point then took 13 s to load, 320 MB, and half a second a frame.
//
// The members' particle generators are what costs: a particle member may hold 64 of about 48 KB
// each, so a group of particle members nested in itself reached 7 GB within the member bound.
// Members count them against the bound the scripts' particle effects share
// (fx/ParticleEffect.h); a member past it keeps no particles, and the cut is reported as above.
//
// A member that cannot be made (its file missing or broken) is its owner's problem: a console
// line, the member left out, and the owner goes on with the others.
#pragma once

#include <memory>
#include <string>

class Fx;
class ParticleEffect;

class FxNesting {
public:
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxMembers = 4096;

    // One level deeper for the scope of a load or start that makes members; the outermost level
    // starts a new budget.
    FxNesting();
    ~FxNesting();
    FxNesting(const FxNesting&) = delete;
    FxNesting& operator=(const FxNesting&) = delete;

    // How many levels are open now (0 outside every load and start).
    static int Depth();
    // One member more for the owner (its file name, for the report): false, and the member is left
    // out, when the levels are kMaxDepth deep or the budget is spent.
    static bool TakeMember(const std::string& owner, const std::string& member);
    // Within a load or start that makes members (Depth() > 0): whether a particle member may make
    // its particles at all: false, and the cut reported once, when the bound is reached or a
    // member's generators were already cut in this budget (so the members after a cut do not each
    // read and drop their files). Outside every such level: true.
    static bool MayMakeParticles(const std::string& member);
    // Within such a level: counts the member's particle generators
    // (ParticleEffect::CountGenerators); false, and the cut reported once, when they would pass
    // the bound. Outside every such level: true, nothing counted.
    static bool TakeGenerators(ParticleEffect& particles, const std::string& member);
    // The member made from its file within the budget (TakeMember, then the effect factory); null
    // when the budget refuses it, its name has no known kind, or its file cannot be read.
    static std::unique_ptr<Fx> MakeMember(const std::string& owner, const std::string& member);
};
