// The game's queue of requests alone: what runs at once and what waits (the engine busy, others
// waiting, the rest of a batch), the order they run in, a start's own location, travels taking
// each other's place, a place reserved while a save is read, an end in the game's turn taken back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/script/EngineBusy.h"
#include "game/RequestQueue.h"

namespace {

using Kind = RequestQueue::Kind;

class RequestQueueTest : public ::testing::Test {
protected:
    // A request whose work adds its name to the log.
    RequestQueue::Work Logs(const std::string& name)
    {
        return [this, name] { log += name + " "; };
    }
    bool Ask(Kind kind, const std::string& name) { return queue.Ask(kind, Logs(name)); }
    void Travel(const std::string& destination)
    {
        auto travel = std::make_shared<TravelRequest>();
        travel->destination = destination;
        queue.AskTravel(travel, Logs("travel " + destination));
    }
    void RunAll() { queue.Run(queue.NextMark()); }

    RequestQueue queue;
    std::string log;
};

TEST_F(RequestQueueTest, ARequestRunsAtOnceOnlyWhenTheEngineIsIdleAndNothingWaits)
{
    EXPECT_TRUE(Ask(Kind::kLocation, "a"));
    EXPECT_EQ(log, "a ");
    {
        const EngineBusy hook;
        EXPECT_FALSE(Ask(Kind::kLocation, "b"));
        // The turn does not come while the engine is busy.
        RunAll();
        EXPECT_EQ(log, "a ");
    }
    // The scripts' turn, with b still waiting: every kind waits behind it.
    for (const Kind kind : {Kind::kStart, Kind::kLoad, Kind::kEnd, Kind::kFreeLocations, Kind::kLocation,
                            Kind::kStartLocation, Kind::kSave})
        EXPECT_TRUE(queue.MustWait(kind)) << static_cast<int>(kind);
    EXPECT_FALSE(Ask(Kind::kStart, "c"));
    EXPECT_EQ(queue.WaitingCount(), 2u);
    RunAll();
    EXPECT_EQ(log, "a b c ");
    EXPECT_EQ(queue.WaitingCount(), 0u);
}

TEST_F(RequestQueueTest, WhatTheBatchAsksGoesBehindTheRestOfTheBatchAndWaitsForTheNextTurn)
{
    {
        const EngineBusy hook;
        // The start's work asks a load; the end asked after the start still waits.
        queue.Ask(Kind::kStart, [this] {
            log += "start ";
            EXPECT_FALSE(Ask(Kind::kLoad, "load"));
        });
        Ask(Kind::kEnd, "end");
    }
    const RequestQueue::Mark turn = queue.NextMark();
    queue.Run(turn);
    EXPECT_EQ(log, "start end ") << "the load was asked after the end";
    EXPECT_EQ(queue.WaitingCount(), 1u) << "asked during the turn: the next turn's";
    queue.Run(queue.NextMark());
    EXPECT_EQ(log, "start end load ");
}

TEST_F(RequestQueueTest, TheLocationAStartWaitsWithIsTheStartsOwnWork)
{
    {
        const EngineBusy hook;
        queue.Ask(Kind::kStart, [this] {
            log += "start ";
            EXPECT_TRUE(Ask(Kind::kStartLocation, "its location"));
            EXPECT_FALSE(Ask(Kind::kLocation, "another location"));
        });
        Ask(Kind::kSave, "save");
    }
    RunAll();
    EXPECT_EQ(log, "start its location save ");
    // Outside a start, the same request waits behind what waits.
    {
        const EngineBusy hook;
        Ask(Kind::kLoad, "load");
    }
    EXPECT_FALSE(Ask(Kind::kStartLocation, "late location"));
    RunAll();
    EXPECT_EQ(log, "start its location save another location load late location ");
}

TEST_F(RequestQueueTest, ATravelWaitsForTheTurnAndTakesThePlaceOfOneRightBeforeIt)
{
    Travel("b");
    EXPECT_EQ(log, "") << "even asked in the scripts' turn";
    Travel("c");
    ASSERT_NE(queue.WaitingTravel(), nullptr);
    EXPECT_EQ(queue.WaitingTravel()->destination, "c");
    EXPECT_FALSE(Ask(Kind::kSave, "save"));
    Travel("d");
    EXPECT_EQ(queue.WaitingTravel()->destination, "d");
    RunAll();
    EXPECT_EQ(log, "travel c save travel d ") << "the save was asked between c and d";
    EXPECT_EQ(queue.WaitingTravel(), nullptr);
}

TEST_F(RequestQueueTest, APlaceReservedWhileASaveIsReadKeepsTheOrderOfAsking)
{
    // Decided when asked, whether it then runs at once or waits: what is asked while the save is
    // read (the loading screen's script, busy) comes after it.
    struct Case {
        const char* what;
        bool othersWait;
        bool given;
        const char* logged;
    };
    const Case cases[] = {
        {"at once", false, true, "load screen's "},
        {"behind others", true, true, "before load screen's "},
        {"given back", true, false, "before screen's "},
    };
    for (const Case& c : cases) {
        log.clear();
        if (c.othersWait) {
            const EngineBusy hook;
            Ask(Kind::kLocation, "before");
        }
        const RequestQueue::Place place = queue.Reserve(Kind::kLoad);
        {
            const EngineBusy screen;
            Ask(Kind::kStart, "screen's");
        }
        if (c.given)
            queue.Fill(place, Logs("load"));
        else
            queue.GiveBack(place);
        RunAll();
        EXPECT_EQ(log, c.logged) << c.what;
        EXPECT_EQ(queue.WaitingCount(), 0u) << c.what;
    }
}

TEST_F(RequestQueueTest, AnEndInTheTurnIsTakenBackOnlyByAGameAskedAfterIt)
{
    struct Case {
        Kind kind;
        bool takesBack;
    };
    const Case cases[] = {
        {Kind::kStart, true},          {Kind::kLoad, true},      {Kind::kEnd, true},
        {Kind::kFreeLocations, true},  {Kind::kLocation, false}, {Kind::kSave, false},
        {Kind::kStartLocation, false},
    };
    for (const Case& c : cases) {
        queue.AskEndAtTurn();
        Ask(c.kind, "asked");
        EXPECT_EQ(queue.EndAtTurn(), !c.takesBack) << static_cast<int>(c.kind);
        queue.ForgetEndAtTurn();
    }
    // A load's place is reserved before its save is read; an end asked while it is read (by the
    // loading screen's script) came after the load and stays, an end asked before is taken back.
    for (const bool endFirst : {true, false}) {
        if (endFirst) queue.AskEndAtTurn();
        const RequestQueue::Place place = queue.Reserve(Kind::kLoad);
        if (!endFirst) queue.AskEndAtTurn();
        queue.Fill(place, Logs("load"));
        EXPECT_EQ(queue.EndAtTurn(), !endFirst) << (endFirst ? "end, then load" : "load, then end");
        queue.ForgetEndAtTurn();
    }
    EXPECT_EQ(queue.LastReplacement(), std::nullopt);
    {
        const EngineBusy hook;
        Ask(Kind::kLoad, "load");
        Ask(Kind::kSave, "save");
        Ask(Kind::kEnd, "end");
        Ask(Kind::kLocation, "location");
    }
    EXPECT_EQ(queue.LastReplacement(), Kind::kEnd);
}

} // namespace
