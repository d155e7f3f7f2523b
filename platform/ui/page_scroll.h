#pragma once
// How the preview moves through a report as a page viewer does: scrolling within a page
// and on to the neighbouring page at its ends, the zoom ladder, and a typed page number.
#include <QString>

constexpr int kPreviewMinZoom = 10;
constexpr int kPreviewMaxZoom = 400;

// The next zoom of the ladder above (below) `percent`; the ends stay where they are.
int ZoomStepAbove(int percent);
int ZoomStepBelow(int percent);

// Where a scroll of `delta` pixels (down when positive) leads from `value`, the page's
// vertical scroll position within [0, maximum], on page `page` of `count`: within the page
// while there is room, else to the top of the next page (down) or the foot of the previous
// one (up). At the report's ends nothing moves.
struct TScrollStep {
    int page;
    int value;
    friend bool operator==(const TScrollStep&, const TScrollStep&) = default;
};
// The value that stands for "the foot of the page", whatever the page's scroll maximum.
constexpr int kPageFoot = -1;
TScrollStep ScrollStep(int page, int count, int value, int maximum, int delta);

// The page a typed page number leads to: out of range, the nearest page; no number, the
// current page.
int TypedPage(const QString& text, int count, int current);
