/*
 * Works out zoom steps, scrolling across pages and typed page numbers for a paged view, in
 * functions that keep no state. Zooming walks a fixed ascending ladder, and scrolling uses up the
 * current page before it turns to a neighbour.
 */
#include "page_scroll.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 11> kZoomLadder{10, 25, 50, 75, 100, 125, 150, 200, 250, 300, 400};
static_assert(kZoomLadder.front() == kPreviewMinZoom && kZoomLadder.back() == kPreviewMaxZoom);

}  // namespace

int ZoomStepAbove(int percent)
{
    for (int step : kZoomLadder)
        if (step > percent)
            return step;
    return kPreviewMaxZoom;
}

int ZoomStepBelow(int percent)
{
    for (auto it = kZoomLadder.rbegin(); it != kZoomLadder.rend(); ++it)
        if (*it < percent)
            return *it;
    return kPreviewMinZoom;
}

TScrollStep ScrollStep(int page, int count, int value, int maximum, int delta)
{
    maximum = std::max(0, maximum);
    value = std::clamp(value, 0, maximum);
    if (delta > 0) {
        // A step stops at the page's edge: value 90 with maximum 100 and delta 30 gives 100, and
        // only the next step turns the page.
        if (value < maximum)
            return {page, std::min(maximum, value + delta)};
        if (page < count)
            return {page + 1, 0};
    } else if (delta < 0) {
        if (value > 0)
            return {page, std::max(0, value + delta)};
        if (page > 1)
            return {page - 1, kPageFoot};
    }
    return {page, value};
}

int TypedPage(const QString& text, int count, int current)
{
    const QString t = text.trimmed();
    if (count < 1 || t.isEmpty())
        return current;
    const bool negative = t.front() == u'-';
    const QStringView digits = QStringView(t).mid(negative || t.front() == u'+' ? 1 : 0);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return current;
    // Any negative number means the first page.
    if (negative)
        return 1;
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok);
    // Too many digits to hold is still a number beyond the last page.
    if (!ok || n > qulonglong(count))
        return count;
    // A typed 0 becomes page 1.
    return std::max(1, int(n));
}
