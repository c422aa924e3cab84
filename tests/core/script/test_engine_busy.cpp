// EngineBusy: nested scopes count; the waiting owners of held-back deletions are told once when
// the last scope ends (also those that ask again while told), or, inside engine work that may
// still hold what was removed (a script function, a step of the frame), when that work ends; an
// owner that goes away while it waits is never told.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/script/EngineBusy.h"

namespace {

class Owner : public BusyEndListener {
public:
    explicit Owner(std::vector<int>* told, int name) : told_(told), name_(name) {}
    ~Owner() override = default;
    void OnBusyEnd() override
    {
        told_->push_back(name_);
        if (then) then();
    }
    using BusyEndListener::WaitUntilIdle;
    std::function<void()> then;

private:
    std::vector<int>* told_;
    int name_;
};

} // namespace

TEST(EngineBusy, TheEndOfTheLastScopeTellsEachWaitingOwnerOnce)
{
    std::vector<int> told;
    Owner a(&told, 1), b(&told, 2);
    EXPECT_FALSE(IsEngineBusy());
    {
        const EngineBusy outer;
        {
            const EngineBusy inner;
            EXPECT_TRUE(IsEngineBusy());
            a.WaitUntilIdle();
            b.WaitUntilIdle();
            a.WaitUntilIdle(); // asking twice is asking once
        }
        EXPECT_TRUE(IsEngineBusy());
        EXPECT_TRUE(told.empty()) << "the outer work still holds what it walks";
    }
    EXPECT_FALSE(IsEngineBusy());
    EXPECT_EQ(told, (std::vector<int>{1, 2}));

    // Not busy: told at once.
    told.clear();
    a.WaitUntilIdle();
    EXPECT_EQ(told, std::vector<int>{1});
}

// A script function or a step of the frame may go on with what a callback it made removed: inside
// one, the end of the last scope (the callback's) tells no one, and neither does the engine's own
// work after it; the end of the outer work does, once.
TEST(EngineBusy, InsideEngineWorkTheOwnersAreToldWhenTheWorkEnds)
{
    std::vector<int> told;
    Owner a(&told, 1);
    {
        const EngineWork function;
        {
            const EngineWork nested; // a script function the first one's callback called
            const EngineBusy callback;
            a.WaitUntilIdle();
        }
        {
            const EngineBusy later; // the function's own work after the callback
        }
        a.WaitUntilIdle();
        EXPECT_TRUE(told.empty()) << "the function may still hold it";
    }
    EXPECT_EQ(told, std::vector<int>{1});
}

TEST(EngineBusy, OwnersToldMayHoldBackAgainAndOwnersGoneAreForgotten)
{
    std::vector<int> told;
    auto gone = std::make_unique<Owner>(&told, 3);
    Owner first(&told, 1), second(&told, 2);
    // The first one's deletion deletes the third (which waits too) and, inside work of its own,
    // holds back the second's: both are settled before the scope's end returns.
    first.then = [&] {
        gone.reset();
        const EngineBusy again;
        second.WaitUntilIdle();
    };
    {
        const EngineBusy work;
        first.WaitUntilIdle();
        gone->WaitUntilIdle();
    }
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_FALSE(IsEngineBusy());
}
