/*
 * Works out which record sits in which panel of a scrolling grid, using numbers alone. Records,
 * counted from 0, fill the panels line by line: a line is a column of rows_ panels when
 * horizontal, otherwise a row of cols_ panels. The scroll position is the top line, which ScrollTo
 * keeps in range, and the changes of shape or record count finish by calling it.
 */
#include "dbctrls/ctrlgridlayout.h"

#include <algorithm>

TCtrlGridLayout::TCtrlGridLayout(int colCount, int rowCount, TDBCtrlGridOrientation orientation)
    : cols_(std::max(1, colCount)), rows_(std::max(1, rowCount)), orientation_(orientation)
{
}

void TCtrlGridLayout::SetColCount(int n)
{
    const int first = FirstVisible();
    cols_ = std::max(1, n);
    top_ = 0;
    ScrollTo(first / LineLength());
}

void TCtrlGridLayout::SetRowCount(int n)
{
    const int first = FirstVisible();
    rows_ = std::max(1, n);
    top_ = 0;
    ScrollTo(first / LineLength());
}

void TCtrlGridLayout::SetOrientation(TDBCtrlGridOrientation o)
{
    const int first = FirstVisible();
    orientation_ = o;
    top_ = 0;
    ScrollTo(first / LineLength());
}

void TCtrlGridLayout::SetRecordCount(int n)
{
    records_ = std::max(0, n);
    // Scrolling to the same line clamps it again, which pulls the view back when records have
    // gone.
    ScrollTo(top_);
}

int TCtrlGridLayout::LineLength() const { return orientation_ == goHorizontal ? rows_ : cols_; }
int TCtrlGridLayout::VisibleLines() const { return orientation_ == goHorizontal ? cols_ : rows_; }
// Rounds up so that a part-filled line counts: 10 records at 4 per line make 3 lines.
int TCtrlGridLayout::LineCount() const { return (records_ + LineLength() - 1) / LineLength(); }
int TCtrlGridLayout::MaxTopLine() const { return std::max(0, LineCount() - VisibleLines()); }

bool TCtrlGridLayout::ScrollTo(int line)
{
    const int before = top_;
    top_ = std::clamp(line, 0, MaxTopLine());
    return top_ != before;
}

int TCtrlGridLayout::VisibleCount() const
{
    // The last page may have fewer records than panels; the panels left over have no record.
    return std::clamp(records_ - FirstVisible(), 0, PanelCount());
}

bool TCtrlGridLayout::IsVisible(int record) const
{
    return record >= FirstVisible() && record < FirstVisible() + VisibleCount();
}

std::optional<int> TCtrlGridLayout::RecordAt(int panel) const
{
    if (panel < 0 || panel >= VisibleCount())
        return std::nullopt;
    return FirstVisible() + panel;
}

std::optional<int> TCtrlGridLayout::PanelOf(int record) const
{
    if (!IsVisible(record))
        return std::nullopt;
    return record - FirstVisible();
}

TCtrlGridCell TCtrlGridLayout::CellOf(int panel) const
{
    // Horizontal panels run down a column first: with 2 rows, panel 3 is column 1, row 1. PanelAt
    // is the inverse and must change along with this.
    if (orientation_ == goHorizontal)
        return {panel / rows_, panel % rows_};
    return {panel % cols_, panel / cols_};
}

std::optional<int> TCtrlGridLayout::PanelAt(TCtrlGridCell cell) const
{
    if (cell.Col < 0 || cell.Col >= cols_ || cell.Row < 0 || cell.Row >= rows_)
        return std::nullopt;
    return orientation_ == goHorizontal ? cell.Col * rows_ + cell.Row : cell.Row * cols_ + cell.Col;
}

bool TCtrlGridLayout::MakeVisible(int record)
{
    if (record < 0 || record >= records_ || IsVisible(record))
        return false;
    const int line = record / LineLength();
    return ScrollTo(line < top_ ? line : line - VisibleLines() + 1);
}

std::optional<int> TCtrlGridLayout::Move(int current, TCtrlGridMove move) const
{
    if (records_ == 0)
        return std::nullopt;
    const int last = records_ - 1;
    // A current record outside the range, such as -1, counts as the nearest existing one.
    current = std::clamp(current, 0, last);
    const int across = LineLength();  // from one line to the next
    // The arrows along a line step one record; across the lines they step a line.
    const bool horizontal = orientation_ == goHorizontal;
    auto acrossBy = [&](int lines) {
        const int target = current + lines * across;
        if (target < 0)
            return current;
        // A step beyond the end goes to the last record only if that is on a later line. With 10
        // records, 4 to a line, stepping on from 7 gives 9, but from 8 it stays at 8.
        if (target > last)
            return current / across < last / across ? last : current;
        return target;
    };
    switch (move) {
    case TCtrlGridMove::Left:
        return horizontal ? acrossBy(-1) : std::max(0, current - 1);
    case TCtrlGridMove::Right:
        return horizontal ? acrossBy(1) : std::min(last, current + 1);
    case TCtrlGridMove::Up:
        return horizontal ? std::max(0, current - 1) : acrossBy(-1);
    case TCtrlGridMove::Down:
        return horizontal ? std::min(last, current + 1) : acrossBy(1);
    case TCtrlGridMove::Home:
        return 0;
    case TCtrlGridMove::End:
        return last;
    case TCtrlGridMove::PageUp:
        // A page is a full set of panels, so the record keeps its place in the grid unless the
        // move is cut short at an end.
        return std::max(0, current - PanelCount());
    case TCtrlGridMove::PageDown:
        return std::min(last, current + PanelCount());
    }
    return current;
}
