#pragma once
// The ranking list that turns one page's positions along one axis into ordinals: positions
// that round to the same whole 0.1 mm share an entry, and the entries are numbered 1, 2,
// 3 ... from the smallest coordinate up. Positions at 0 or below keep ordinal 0.
#include <memory>
#include <vector>

struct TRlPositionEntry {
    long double Coordinate = 0;  // the position that created the entry
    long long Rounded = 0;       // Coordinate rounded, the key every lookup compares
    int Ordinal = 0;             // 0 until numbered
    bool Numbered = false;
};

class TRlPositions {
public:
    TRlPositions() = default;

    void BeginCollect() { Collecting = true; }
    // Adds a position unless an entry already rounds to the same integer; ignored while
    // not collecting.
    void AddPosition(long double Value);
    // Ends collecting and numbers the entries above 0 in ascending order.
    void NumberPositions();
    // The ordinal of the entry Value rounds to; 0 when there is none.
    int OrdinalOf(long double Value) const;

    const std::vector<std::unique_ptr<TRlPositionEntry>>& EntryList() const { return entries_; }
    bool Collecting = false;

private:
    TRlPositionEntry* Find(long double Value) const;

    std::vector<std::unique_ptr<TRlPositionEntry>> entries_;
};
