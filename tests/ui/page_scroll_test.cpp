// The preview's movement rules as a page viewer's: scrolling on to the next page at the
// foot and back at the top, the zoom ladder, and typed page numbers.
#include "ui/page_scroll.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PageScroll, ScrollsWithinThePageThenGoesOnAtItsEnds)
{
    struct Case {
        const char* what;
        int page, count, value, maximum, delta;
        TScrollStep expected;
    };
    // A step is first cut to the ends of the page: 450 + 120 = 570 becomes 500 on the same page.
    // Only a step that starts at an end turns the page, which is why 500 + 120 gives the top of
    // page 2. Going back yields kPageFoot and no number, since the previous page's maximum is not
    // among the arguments.
    const std::vector<Case> cases{
        {"down within the page", 1, 3, 0, 500, 120, {1, 120}},
        {"down stops at the foot first", 1, 3, 450, 500, 120, {1, 500}},
        {"down at the foot: top of the next page", 1, 3, 500, 500, 120, {2, 0}},
        {"down at the last page's foot: nothing", 3, 3, 500, 500, 120, {3, 500}},
        {"up within the page", 2, 3, 300, 500, -120, {2, 180}},
        {"up stops at the top first", 2, 3, 50, 500, -120, {2, 0}},
        {"up at the top: foot of the previous page", 2, 3, 0, 500, -120, {1, kPageFoot}},
        {"up at the first page's top: nothing", 1, 3, 0, 500, -120, {1, 0}},
        {"whole page shown: down is the next page", 1, 3, 0, 0, 40, {2, 0}},
        {"whole page shown: up is the previous page", 3, 3, 0, 0, -40, {2, kPageFoot}},
        {"no movement", 2, 3, 100, 500, 0, {2, 100}},
        {"a stale value beyond the maximum counts as the foot", 1, 3, 900, 500, 10, {2, 0}},
        {"a single page goes nowhere", 1, 1, 0, 0, 120, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollStep(c.page, c.count, c.value, c.maximum, c.delta), c.expected) << c.what;
}

TEST(PageScroll, ZoomClimbsAndDescendsTheLadderAndStopsAtItsEnds)
{
    struct Case {
        int from, above, below;
    };
    // A zoom between two rungs goes to its neighbours: 68 gives 75 above and 50 below. Outside the
    // ladder both directions lead to the nearest end, so 9 gives 10 twice and 401 gives 400 twice.
    const std::vector<Case> cases{
        {100, 125, 75}, {10, 25, 10}, {400, 400, 300}, {68, 75, 50}, {9, 10, 10}, {401, 400, 400}, {25, 50, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomStepAbove(c.from), c.above) << c.from;
        EXPECT_EQ(ZoomStepBelow(c.from), c.below) << c.from;
    }
}

TEST(PageScroll, ATypedPageNumberGoesThereOrToTheNearestPage)
{
    struct Case {
        const char* text;
        int count, current, expected;
    };
    // Numbers out of range go to the first or last page, even those too long for an integer. Text
    // that is not wholly a number, such as "3a", keeps the current page. With no pages the result
    // is 0.
    const std::vector<Case> cases{
        {"7", 12, 1, 7},       {" 12 ", 12, 1, 12},  {"13", 12, 1, 12}, {"0", 12, 5, 1},
        {"-3", 12, 5, 1},      {"99999999999999", 12, 5, 12},
        {"123456789012345678901234567890", 12, 5, 12}, {"+2", 12, 5, 2}, {"-", 12, 5, 5}, {"", 12, 5, 5}, {"abc", 12, 5, 5},
        {"3a", 12, 5, 5},      {"4", 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedPage(QString::fromUtf8(c.text), c.count, c.current), c.expected) << '"' << c.text << '"';
}
