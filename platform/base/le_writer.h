/*
 * Builds a byte buffer by splitting wider integers down to single bytes, so the output does not
 * depend on the host's byte order. The writers append at the end, which makes the order of calls
 * the layout of the file.
 */
#pragma once
// Appends little-endian integers to a byte vector and knows its offset, for the
// hand-written binary formats: bitmaps, metafiles and the preview's page file.
#include <cstdint>
#include <string_view>
#include <vector>

class LeWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    // Low byte first: 0x1234 is stored as 34 12, and U32 writes its low half first in the same
    // way.
    void U16(std::uint16_t v) { U8(std::uint8_t(v)); U8(std::uint8_t(v >> 8)); }
    void I16(std::int16_t v) { U16(std::uint16_t(v)); }
    void U32(std::uint32_t v) { U16(std::uint16_t(v)); U16(std::uint16_t(v >> 16)); }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void F32(float v)
    {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    // data must not point into this writer's own buffer, which may move as it grows.
    void Bytes(const std::uint8_t* data, std::size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
    void Bytes(std::string_view s) { Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
    void Zeros(std::size_t n) { bytes_.resize(bytes_.size() + n, 0); }
    // multiple must not be zero. With 10 bytes written PadTo(4) adds two, with 12 it adds none.
    void PadTo(std::size_t multiple)
    {
        while (bytes_.size() % multiple != 0)
            U8(0);
    }
    std::size_t Offset() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t>& Data() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};
