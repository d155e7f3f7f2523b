/*
 * Turns positions into ordinals by searching a short list linearly. Positions are gathered while
 * Collecting is set; NumberPositions ends the gathering and hands out the ordinals that OrdinalOf
 * then reads. Asked before the numbering, OrdinalOf gives 0.
 */
#include "rlexport/positions.h"

#include "base/rounding.h"

namespace {

// The search of each numbering step starts below this value; positions at or above it
// are never numbered.
constexpr long double kSearchStart = 9999999.0L;

}  // namespace

TRlPositionEntry* TRlPositions::Find(long double Value) const
{
    const auto key = RoundHalfEven(Value);
    for (const auto& e : entries_)
        if (e->Rounded == key)
            return e.get();
    return nullptr;
}

void TRlPositions::AddPosition(long double Value)
{
    if (!Collecting || Find(Value))
        return;
    auto e = std::make_unique<TRlPositionEntry>();
    e->Coordinate = Value;
    e->Rounded = RoundHalfEven(Value);
    entries_.push_back(std::move(e));
}

void TRlPositions::NumberPositions()
{
    Collecting = false;
    // Each pass numbers the smallest coordinate still unnumbered, so the list itself keeps its
    // insertion order: 30, 10, 20 get 3, 1, 2. The pass ends early when only entries outside the
    // range are left.
    for (size_t k = 1; k <= entries_.size(); ++k) {
        TRlPositionEntry* chosen = nullptr;
        long double least = kSearchStart;
        for (const auto& e : entries_)
            if (!e->Numbered && e->Coordinate > 0 && e->Coordinate < least) {
                least = e->Coordinate;
                chosen = e.get();
            }
        if (!chosen)
            break;
        chosen->Ordinal = int(k);
        chosen->Numbered = true;
    }
}

int TRlPositions::OrdinalOf(long double Value) const
{
    const TRlPositionEntry* e = Find(Value);
    return e ? e->Ordinal : 0;
}
