/*
 * Checks that a position grid turns the coordinates collected in one pass into ascending ranks
 * that start at 1. The cases collect coordinates, number them and then ask for ranks, where 0
 * means that no ranked entry matches. Numbering has to come after the last coordinate, since a
 * rank depends on how many smaller entries there are.
 */
#include "rlexport/positions.h"

#include <gtest/gtest.h>

namespace {

TRlPositions Ranked(std::initializer_list<long double> values)
{
    TRlPositions p;
    p.BeginCollect();
    for (long double v : values)
        p.AddPosition(v);
    p.NumberPositions();
    return p;
}

}  // namespace

TEST(PositionGrid, PositionsRoundingAlikeShareARankAndRanksAscend)
{
    const TRlPositions p = Ranked({127.0L, 350.4L, 127.3L, 350.6L, 600.0L});
    ASSERT_EQ(p.EntryList().size(), 4u);
    const long double coordinates[] = {127.0L, 350.4L, 350.6L, 600.0L};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.EntryList()[i]->Coordinate, coordinates[i]);

    // Lookups round as collecting does: 126.6 becomes 127 and finds the entry made by 127.0, rank
    // 1, while 351.4 becomes 351 and finds the one made by 350.6, rank 3.
    struct Case {
        long double value;
        int ordinal;
    } cases[] = {
        {127.0L, 1}, {127.3L, 1}, {126.6L, 1}, {350.4L, 2}, {350.6L, 3},
        {600.0L, 4}, {126.5L, 0}, // halves go to the even integer: 126, no entry
        {127.5L, 0},              // 128
        {351.4L, 3}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.OrdinalOf(c.value), c.ordinal) << double(c.value);
}

TEST(PositionGrid, RanksFollowTheCoordinatesNotTheArrivalOrder)
{
    const TRlPositions p = Ranked({900, 100, 500, 300});
    EXPECT_EQ(p.OrdinalOf(100), 1);
    EXPECT_EQ(p.OrdinalOf(300), 2);
    EXPECT_EQ(p.OrdinalOf(500), 3);
    EXPECT_EQ(p.OrdinalOf(900), 4);
}

TEST(PositionGrid, AnEntryKeepsTheCoordinateThatCreatedIt)
{
    // All three round to 127, so the later two find the entry taken and leave its 127.3 alone.
    const TRlPositions p = Ranked({127.3L, 126.8L, 127.1L});
    ASSERT_EQ(p.EntryList().size(), 1u);
    EXPECT_EQ(p.EntryList()[0]->Coordinate, 127.3L);
}

TEST(PositionGrid, PositionsAtZeroOrBelowOrFarOutAreNotRanked)
{
    const TRlPositions p = Ranked({-50, 0, 40, 9999999.0L, 20});
    EXPECT_EQ(p.OrdinalOf(-50), 0);
    EXPECT_EQ(p.OrdinalOf(0), 0);
    EXPECT_EQ(p.OrdinalOf(9999999.0L), 0);
    EXPECT_EQ(p.OrdinalOf(20), 1);
    EXPECT_EQ(p.OrdinalOf(40), 2);
    for (const auto& e : p.EntryList())
        EXPECT_EQ(e->Numbered, e->Ordinal > 0);
}

TEST(PositionGrid, PositionsAreCollectedOnlyBetweenBeginAndNumbering)
{
    TRlPositions p;
    EXPECT_FALSE(p.Collecting);
    p.AddPosition(10);
    EXPECT_TRUE(p.EntryList().empty());
    p.BeginCollect();
    p.AddPosition(10);
    p.NumberPositions();
    EXPECT_FALSE(p.Collecting);
    // Numbering has ended the collection, so 20 is dropped just as the 10 before BeginCollect was.
    p.AddPosition(20);
    EXPECT_EQ(p.EntryList().size(), 1u);
    EXPECT_EQ(p.OrdinalOf(20), 0);
}
