#pragma once
// Internal to the graphics library: the fixed sizes of a Windows bitmap's headers, shared
// by the BMP codec and the metafile writers' device-independent bitmaps.
#include <cstdint>

// File header ("BM") and information headers.
constexpr std::uint16_t kBitmapFileType = 0x4D42;
constexpr std::uint32_t kBitmapFileHeaderSize = 14;
constexpr std::uint32_t kBitmapCoreHeaderSize = 12;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
constexpr std::uint32_t kBitmapV5HeaderSize = 124;
constexpr std::uint32_t kBitFieldMasksSize = 12;
