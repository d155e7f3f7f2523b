#pragma once
// Internal to the graphics library: the fixed sizes of a Windows bitmap's headers, shared
// by the BMP codec and the metafile writers' device-independent bitmaps.
#include <cstddef>
#include <cstdint>

// File header ("BM") and information headers.
constexpr std::uint16_t kBitmapFileType = 0x4D42;
constexpr std::uint32_t kBitmapFileHeaderSize = 14;
constexpr std::uint32_t kBitmapCoreHeaderSize = 12;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;
constexpr std::uint32_t kBitmapV5HeaderSize = 124;
constexpr std::uint32_t kBitFieldMasksSize = 12;

// Where the fields the reader needs sit, counted from the start of their header.
constexpr std::size_t kFileTypeAt = 0;
constexpr std::size_t kFileOffBitsAt = 10;
// Every information header begins with its own size.
constexpr std::size_t kHeaderSizeAt = 0;
// BITMAPCOREHEADER: 16-bit sides.
constexpr std::size_t kCoreWidthAt = 4;
constexpr std::size_t kCoreHeightAt = 6;
constexpr std::size_t kCorePlanesAt = 8;
constexpr std::size_t kCoreBitCountAt = 10;
// BITMAPINFOHEADER and its successors: 32-bit signed sides, a negative height top-down.
constexpr std::size_t kInfoWidthAt = 4;
constexpr std::size_t kInfoHeightAt = 8;
constexpr std::size_t kInfoPlanesAt = 12;
constexpr std::size_t kInfoBitCountAt = 14;
constexpr std::size_t kInfoCompressionAt = 16;
constexpr std::size_t kInfoColorsUsedAt = 32;
// The red, green and blue masks inside the headers longer than BITMAPINFOHEADER.
constexpr std::size_t kInfoMasksAt = 40;
