#include "fx/FxNesting.h"

#include <utility>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "fx/Fx.h"
#include "fx/FxFactory.h"
#include "fx/ParticleEffect.h"

namespace {

struct Budget {
    int depth = 0;
    int membersLeft = 0;
    bool cutReported = false;   // once per outermost level, not for every member left out
    bool generatorsCut = false; // a member's particles were left out in this budget
};

Budget& Current()
{
    static Budget budget;
    return budget;
}

} // namespace

FxNesting::FxNesting()
{
    Budget& b = Current();
    if (b.depth++ == 0) {
        b.membersLeft = kMaxMembers;
        b.cutReported = false;
        b.generatorsCut = false;
    }
}

FxNesting::~FxNesting() { --Current().depth; }

int FxNesting::Depth() { return Current().depth; }

bool FxNesting::TakeMember(const std::string& owner, const std::string& member)
{
    Budget& b = Current();
    if (b.depth < kMaxDepth && b.membersLeft > 0) {
        --b.membersLeft;
        return true;
    }
    if (!std::exchange(b.cutReported, true)) {
        traceLog->Printf("effect %s: members nested more than %d deep or %d in all, %s left out\n", owner.c_str(),
                         kMaxDepth, kMaxMembers, member.c_str());
        console.Printf("Effect %s: effects nested too deep, %s left out", owner.c_str(), member.c_str());
    }
    return false;
}

namespace {

// Leaves a member's particles out, said once per budget.
bool CutGenerators(Budget& b, const std::string& member)
{
    b.generatorsCut = true;
    if (!std::exchange(b.cutReported, true)) {
        traceLog->Printf("effect %s: particle generators past the %d that effects may hold, its particles left out\n",
                         member.c_str(), kMaxCountedParticleGenerators);
        console.Printf("Effect %s: too many particle generators, its particles left out", member.c_str());
    }
    return false;
}

} // namespace

bool FxNesting::MayMakeParticles(const std::string& member)
{
    Budget& b = Current();
    if (b.depth == 0) return true;
    if (b.generatorsCut || !ParticleGeneratorsFit(1)) return CutGenerators(b, member);
    return true;
}

bool FxNesting::TakeGenerators(ParticleEffect& particles, const std::string& member)
{
    Budget& b = Current();
    if (b.depth == 0 || particles.CountGenerators()) return true;
    return CutGenerators(b, member);
}

std::unique_ptr<Fx> FxNesting::MakeMember(const std::string& owner, const std::string& member)
{
    if (!FindFxKind(member) || !TakeMember(owner, member)) return nullptr;
    try {
        return MakeFx(member);
    } catch (const Exception& e) {
        // Only a file's fault is the member's: running out of memory, a failed assertion and the
        // quit unwind (no message) go on up.
        if (!IsFileFault(e)) throw;
        console.Printf("Effect %s: member %s left out: %s", owner.c_str(), member.c_str(), e.Message());
        return nullptr;
    }
}
