#pragma once
// Horizontal alignment of a text line, as the class library names it.
#include <cstdint>

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
