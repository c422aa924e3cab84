#include "fx/FxNesting.h"

#include <utility>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "fx/Fx.h"
#include "fx/FxFactory.h"

namespace {

struct Budget {
    int depth = 0;
    int membersLeft = 0;
    bool cutReported = false; // once per outermost level, not for every member left out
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

std::unique_ptr<Fx> FxNesting::MakeMember(const std::string& owner, const std::string& member)
{
    if (!FindFxKind(member) || !TakeMember(owner, member)) return nullptr;
    try {
        return MakeFx(member);
    } catch (const Exception& e) {
        // Only a file's fault is the member's: running out of memory, a failed assertion and the
        // quit unwind (no message) go on up.
        if (e.Code() != kErrorGeneral || !*e.Message()) throw;
        console.Printf("Effect %s: member %s left out: %s", owner.c_str(), member.c_str(), e.Message());
        return nullptr;
    }
}
