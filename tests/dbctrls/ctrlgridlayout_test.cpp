// The control grid's window of records: which records show for a scroll position, where
// each one stands, scrolling by lines, keeping a record in view and the moving keys.
#include "dbctrls/ctrlgridlayout.h"

#include <gtest/gtest.h>

namespace {

using M = TCtrlGridMove;

// The report-generation window's grid: 4 columns of 13, scrolling sideways.
TCtrlGridLayout Grid(int records, int top = 0)
{
    TCtrlGridLayout g(4, 13, goHorizontal);
    // The count must come before the scroll, because ScrollTo limits the top line to what the
    // records allow; with no records it would stay at 0.
    g.SetRecordCount(records);
    g.ScrollTo(top);
    return g;
}

}  // namespace

// In a horizontal grid a line is a column of 13, so the panel is the record less 13 times the top
// line, and 52 panels show. With top 2, record 40 is panel 14, which is column 1, row 1.
TEST(CtrlGridLayout, RecordsRunDownTheColumnsOfTheVisibleWindow)
{
    struct Case {
        int top, record;
        // Empty when the record lies outside the window, before it (record 25 at top 2) or after
        // it (record 78).
        std::optional<int> panel;
        TCtrlGridCell cell;
    } cases[] = {
        {0, 0, 0, {0, 0}},   {0, 12, 12, {0, 12}}, {0, 13, 13, {1, 0}}, {0, 51, 51, {3, 12}},
        {0, 52, {}, {}},     {2, 25, {}, {}},      {2, 26, 0, {0, 0}},  {2, 40, 14, {1, 1}},
        {2, 77, 51, {3, 12}}, {2, 78, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << ", record " << c.record);
        const TCtrlGridLayout g = Grid(100, c.top);
        // The checks below count from this top line, so a scroll that was cut short stops the test
        // here.
        ASSERT_EQ(g.TopLine(), c.top);
        EXPECT_EQ(g.PanelOf(c.record), c.panel);
        EXPECT_EQ(g.IsVisible(c.record), c.panel.has_value());
        if (c.panel) {
            EXPECT_EQ(g.CellOf(*c.panel), c.cell);
            EXPECT_EQ(g.PanelAt(c.cell), c.panel);
            EXPECT_EQ(g.RecordAt(*c.panel), c.record);
        }
    }
}

// The highest top line is the number of columns, rounded up, less the 4 shown, and never below 0.
// 10000 records fill 770 columns, so it is 766; the window then starts at 766 * 13 = 9958 and
// shows the 42 records left.
TEST(CtrlGridLayout, TheWindowScrollsByWholeColumnsWithinTheRecords)
{
    struct Case {
        int records, scrollTo;
        int top, maxTop, first, visible;
    } cases[] = {
        {0, 3, 0, 0, 0, 0},      {10, 1, 0, 0, 0, 10},     {52, 1, 0, 0, 0, 52},
        {53, 1, 1, 1, 13, 40},   {100, 2, 2, 4, 26, 52},   {100, 9, 4, 4, 52, 48},
        {100, -3, 0, 4, 0, 52},  {10000, 1000, 766, 766, 9958, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records, scroll to " << c.scrollTo);
        TCtrlGridLayout g = Grid(c.records);
        g.ScrollTo(c.scrollTo);
        EXPECT_EQ(g.TopLine(), c.top);
        EXPECT_EQ(g.MaxTopLine(), c.maxTop);
        EXPECT_EQ(g.FirstVisible(), c.first);
        EXPECT_EQ(g.VisibleCount(), c.visible);
        // With a full window this asks for panel 52, one past the last panel, so it is empty even
        // when more records follow.
        EXPECT_EQ(g.RecordAt(c.visible), std::nullopt) << "panels past the last record are empty";
    }
    TCtrlGridLayout g = Grid(100);
    EXPECT_TRUE(g.ScrollBy(1));
    EXPECT_EQ(g.FirstVisible(), 13);
    EXPECT_TRUE(g.ScrollBy(-5));
    EXPECT_EQ(g.TopLine(), 0);
    EXPECT_FALSE(g.ScrollBy(-1)) << "already at the first column";
}

// Products deleted in another window: the window stays within what is left.
TEST(CtrlGridLayout, FewerRecordsPullTheWindowBack)
{
    TCtrlGridLayout g = Grid(100, 4);
    // 60 records fill 5 columns, so the top line drops from 4 to 1 without a call to ScrollTo, and
    // 60 - 13 = 47 records show.
    g.SetRecordCount(60);
    EXPECT_EQ(g.TopLine(), 1);
    EXPECT_EQ(g.VisibleCount(), 47);
    g.SetRecordCount(0);
    EXPECT_EQ(g.TopLine(), 0);
    EXPECT_EQ(g.VisibleCount(), 0);
}

TEST(CtrlGridLayout, MakingARecordVisibleScrollsTheLeast)
{
    TCtrlGridLayout g = Grid(200);
    EXPECT_FALSE(g.MakeVisible(51)) << "already shown";
    // Record 60 is in column 4, so top 1 shows columns 1 to 4. Record 199 is in column 15, which
    // gives top 12 in the same way.
    EXPECT_TRUE(g.MakeVisible(60));
    EXPECT_EQ(g.TopLine(), 1) << "its column becomes the last one shown";
    EXPECT_TRUE(g.MakeVisible(199));
    EXPECT_EQ(g.TopLine(), 12);
    EXPECT_TRUE(g.MakeVisible(5));
    EXPECT_EQ(g.TopLine(), 0) << "its column becomes the first one shown";
    EXPECT_FALSE(g.MakeVisible(200)) << "no such record";
}

// Up and Down step by one record and run on into the next column; Left and Right step by 13, a
// page by 52. Steps past the end stop at the last record, as 10 Right goes to 19 and not 23, but
// Left and Right stay put when there is no column on that side.
TEST(CtrlGridLayout, KeysMoveAlongAndAcrossTheColumns)
{
    struct Case {
        int records, from;
        M move;
        int to;
    } cases[] = {
        {20, 0, M::Down, 1},      {20, 12, M::Down, 13},  {20, 13, M::Up, 12},   {20, 0, M::Up, 0},
        {20, 19, M::Down, 19},    {20, 5, M::Right, 18},  {20, 15, M::Left, 2},  {20, 5, M::Left, 5},
        {20, 10, M::Right, 19},   {20, 15, M::Right, 15}, {20, 7, M::Home, 0},   {20, 7, M::End, 19},
        {20, 0, M::PageDown, 19}, {200, 0, M::PageDown, 52}, {200, 60, M::PageUp, 8},
        {200, 30, M::PageUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records, from " << c.from << ", move "
                                        << int(c.move));
        EXPECT_EQ(Grid(c.records).Move(c.from, c.move), c.to);
    }
    // With no records there is nothing to move to, so the result is empty and not record 0.
    EXPECT_EQ(Grid(0).Move(0, M::Down), std::nullopt);
}

// A line is now a row of 4, so 18 records need 5 rows and the top line can reach 5 - 3 = 2. Record
// 14 moved down would be 18, which does not exist, so it lands on 17.
TEST(CtrlGridLayout, VerticalGridsRunAlongTheRowsAndScrollByRows)
{
    TCtrlGridLayout g(4, 3, goVertical);
    g.SetRecordCount(18);
    EXPECT_EQ(g.LineLength(), 4);
    EXPECT_EQ(g.MaxTopLine(), 2);
    EXPECT_EQ(g.CellOf(6), (TCtrlGridCell{2, 1}));
    EXPECT_EQ(g.PanelAt({2, 1}), 6);
    g.ScrollTo(1);
    EXPECT_EQ(g.FirstVisible(), 4);
    EXPECT_EQ(g.PanelOf(9), 5);
    EXPECT_EQ(g.Move(0, M::Right), 1);
    EXPECT_EQ(g.Move(0, M::Down), 4);
    EXPECT_EQ(g.Move(14, M::Down), 17) << "the shorter last row";
    EXPECT_EQ(g.Move(17, M::Down), 17);
}

TEST(CtrlGridLayout, ReshapingKeepsTheFirstRecordsColumnInView)
{
    TCtrlGridLayout g = Grid(100, 2);  // first shown: 26
    g.SetColCount(2);
    EXPECT_EQ(g.FirstVisible(), 26);
    // Columns now hold 10 records, so record 26 falls in column 2, which starts at record 20.
    g.SetRowCount(10);
    EXPECT_EQ(g.FirstVisible(), 20);
    EXPECT_EQ(g.PanelAt({4, 0}), std::nullopt);
    // A column count below 1 is raised to 1.
    g.SetColCount(0);
    EXPECT_EQ(g.ColCount(), 1);
}
