/*
 * Translates colours between their numeric value, their identifier and plain RGB. One name table
 * serves the lookups in both directions and the registration of the identifiers, while a second
 * table gives system colours their fixed RGB values. Text conversion tries the names first and
 * falls back to numbers, so what ColorToString writes can be read back by StringToColor.
 */
#include "graphics/colors.h"

#include "base/errors.h"
#include "base/ident_maps.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace {

// The classic desktop scheme, by system colour index.
constexpr std::array<std::uint32_t, 25> kSystemColors = {
    RGB(212, 208, 200),  // scroll bar
    RGB(58, 110, 165),   // background
    RGB(10, 36, 106),    // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(212, 208, 200),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(212, 208, 200),  // active border
    RGB(212, 208, 200),  // inactive border
    RGB(128, 128, 128),  // application work space
    RGB(10, 36, 106),    // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(212, 208, 200),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(212, 208, 200),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(64, 64, 64),     // 3D dark shadow
    RGB(212, 208, 200),  // 3D light
    RGB(0, 0, 0),        // info text
    RGB(255, 255, 225),  // info background
};

struct ColorName {
    TColor Color;
    const char* Name;
};

// Searched from the front, so the first entry wins if two share a value. A colour missing here is
// written as a number.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

}  // namespace

std::uint32_t ColorToRGB(TColor color)
{
    if (color == clNone)
        return 0xFFFFFF;
    if (color == clDefault)
        return 0x000000;
    // A top byte of 0x80 marks a system colour and the low byte is its index: 0x8000000F gives
    // entry 15, the button face. An index past the table gives black.
    if ((std::uint32_t(color) & 0xFF000000u) == 0x80000000u) {
        std::uint32_t index = std::uint32_t(color) & 0xFFu;
        return index < kSystemColors.size() ? kSystemColors[index] : 0x000000;
    }
    // Drops the top byte, leaving red in the lowest byte, then green and blue.
    return std::uint32_t(color) & 0xFFFFFFu;
}

std::optional<AnsiString> ColorToIdent(TColor color)
{
    for (const auto& entry : kColorNames)
        if (entry.Color == color)
            return AnsiString(entry.Name);
    return std::nullopt;
}

std::optional<TColor> IdentToColor(const AnsiString& ident)
{
    for (const auto& entry : kColorNames)
        if (AnsiSameText(entry.Name, ident))
            return entry.Color;
    return std::nullopt;
}

AnsiString ColorToString(TColor color)
{
    if (auto name = ColorToIdent(color))
        return *name;
    char buf[16];
    // Eight digits are always written, the most StringToColor accepts after a dollar sign; with
    // the sign and the terminator they take 10 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "$%.8X", unsigned(color));
    return buf;
}

// Accepts a colour name or a number with an optional minus, in decimal or, after $ or 0x, in
// hexadecimal. Anything else throws EConvertError.
TColor StringToColor(const AnsiString& text)
{
    if (auto color = IdentToColor(text))
        return *color;
    AnsiString s = Trim(text);
    int base = 10;
    size_t start = 0;
    bool negative = false;
    if (start < s.size() && s[start] == '-') {
        negative = true;
        ++start;
    }
    if (start < s.size() && s[start] == '$') {
        base = 16;
        ++start;
    } else if (s.size() > start + 1 && s[start] == '0' && (s[start + 1] == 'x' || s[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    // Refuses a bare "-", "$" or "0x". The limit on digits also keeps the sum below far inside 64
    // bits, so the range can be tested after the loop.
    if (start >= s.size() || s.size() - start > (base == 16 ? 8u : 11u))
        throw EConvertError("'" + text + "' is not a valid integer value");
    long long value = 0;
    for (size_t i = start; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            throw EConvertError("'" + text + "' is not a valid integer value");
        value = value * base + d;
    }
    if (negative)
        value = -value;
    // The range joins signed and unsigned 32-bit numbers, so -1 and $FFFFFFFF are both valid and
    // give the same colour.
    if (value < -2147483648LL || value > 0xFFFFFFFFLL)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return TColor(std::uint32_t(value));
}

void RegisterColourIdents()
{
    static std::once_flag once;
    // Later calls do nothing, but if the registration throws, the flag stays unset and the next
    // call tries again.
    std::call_once(once, [] {
        std::vector<std::pair<AnsiString, long long>> idents;
        for (const auto& entry : kColorNames)
            idents.emplace_back(entry.Name, entry.Color);
        RegisterIdentMap(kColourIdents, idents);
    });
}
