#pragma once
// Where a control grid puts its records: ColCount x RowCount panels showing a window of
// consecutive records. With goHorizontal the records run down the columns (record i of
// the window in column i div RowCount, row i mod RowCount) and the grid scrolls sideways
// a column at a time; with goVertical they run along the rows and it scrolls a row at a
// time. A "line" below is a column (goHorizontal) or a row (goVertical).
// Records and panels are counted from 0. No widgets: the grid asks this.
#include <optional>

enum TDBCtrlGridOrientation { goVertical, goHorizontal };

struct TCtrlGridCell {
    int Col = 0;
    int Row = 0;
    bool operator==(const TCtrlGridCell&) const = default;
};

// The keys that move the current record.
enum class TCtrlGridMove { Left, Right, Up, Down, Home, End, PageUp, PageDown };

class TCtrlGridLayout {
public:
    TCtrlGridLayout(int colCount, int rowCount, TDBCtrlGridOrientation orientation);

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    TDBCtrlGridOrientation Orientation() const { return orientation_; }
    // Each at least 1. The window keeps its first record's line where it can.
    void SetColCount(int n);
    void SetRowCount(int n);
    void SetOrientation(TDBCtrlGridOrientation o);

    int PanelCount() const { return cols_ * rows_; }
    int RecordCount() const { return records_; }
    // Keeps the window within the records.
    void SetRecordCount(int n);

    // Records per line, and the lines the grid shows at once.
    int LineLength() const;
    int VisibleLines() const;
    int LineCount() const;

    // The first line shown: the scroll position, 0 to MaxTopLine.
    int TopLine() const { return top_; }
    int MaxTopLine() const;
    // Clamped to 0..MaxTopLine; true when the window moved.
    bool ScrollTo(int line);
    bool ScrollBy(int lines) { return ScrollTo(top_ + lines); }

    // The window: records FirstVisible() to FirstVisible() + VisibleCount() - 1.
    int FirstVisible() const { return top_ * LineLength(); }
    int VisibleCount() const;
    bool IsVisible(int record) const;
    // The record on panel `panel` of the window, none for an empty panel.
    std::optional<int> RecordAt(int panel) const;
    // The panel showing `record`, none when it is outside the window.
    std::optional<int> PanelOf(int record) const;
    // Where panel `panel` stands: column i div RowCount and row i mod RowCount with
    // goHorizontal; row i div ColCount and column i mod ColCount with goVertical.
    TCtrlGridCell CellOf(int panel) const;
    // The panel at a cell (none outside the grid).
    std::optional<int> PanelAt(TCtrlGridCell cell) const;

    // Scrolls the least that shows `record`; true when the window moved.
    bool MakeVisible(int record);
    // The record a key leads to from `current` (none without records). Moving across the
    // lines keeps the place in the line; past the last record of a shorter last line it
    // stops on the last record; past the grid's edge it stays.
    std::optional<int> Move(int current, TCtrlGridMove move) const;

private:
    int cols_;
    int rows_;
    TDBCtrlGridOrientation orientation_;
    int records_ = 0;
    int top_ = 0;
};
