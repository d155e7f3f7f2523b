#pragma once
// Horizontal alignment of a text line, as the class library names it.
#include "base/property_table.h"

#include <cstdint>

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// The names form descriptions give the alignments, in the enumeration's order.
inline const TEnumNames& AlignmentNames()
{
    static const TEnumNames names{"taLeftJustify", "taRightJustify", "taCenter"};
    return names;
}
