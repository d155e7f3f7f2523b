/*
 * Holds the font properties that forms store and maps them to Qt fonts and text measurements. The
 * size is kept in points only; Height is computed from it and SetHeight converts back, so the two
 * cannot disagree. Setters ignore a value equal to the current one and otherwise end in Changed,
 * which fires OnChange. One substitution table serves both SubstituteFontName and Qt itself, and
 * installing it discards earlier measurements.
 */
#include "graphics/font.h"

#include "graphics/paint_ops.h"
#include "graphics/text_metrics.h"

#include <QFont>

#include <cmath>

namespace {

struct FontSubstitute {
    const char* Name;
    const char* Family;
};

// Windows names and their metric twins (fonts-liberation2); the two raster fonts have
// no twin and take the sans face so fixed window layouts fit.
constexpr FontSubstitute kFontSubstitutes[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
};

// The class library's MulDiv: rounded, halves away from zero.
int MulDiv(int number, int numerator, int denominator)
{
    // The product is taken in 64 bits so it cannot overflow. Half the denominator is added with
    // the product's sign, because division truncates towards zero: 8 * 96 / 72 gives (768 + 36) /
    // 72 = 11, and -11 * 72 / 96 gives (-792 - 48) / 96 = -8.
    long long p = (long long)number * numerator;
    long long q = denominator;
    long long r = (p >= 0 ? p + q / 2 : p - q / 2) / q;
    return int(r);
}

}  // namespace

const TEnumNames kFontStyleNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const TEnumNames kFontPitchNames = {"fpDefault", "fpVariable", "fpFixed"};

const TPropertyList& TFont::Published() const
{
    return PublishedTable<TFont>(TPersistent::Published());
}

void TFont::DefineProperties(TPublisher<TFont>& p)
{
    RegisterColourIdents();
    using C = TFont;
    p.Int("Charset", &C::Charset, &C::SetCharset).Default(DEFAULT_CHARSET);
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWindowText);
    p.Int("Height", &C::Height, &C::SetHeight).AlwaysStored();
    p.Text("Name", &C::Name, &C::SetName);
    p.Enum("Pitch", kFontPitchNames, &C::Pitch, &C::SetPitch).Default(fpDefault);
    // Size and Height are two views of size_, so only Height is stored.
    p.Int("Size", &C::Size, &C::SetSize).NeverStored();
    p.Set("Style", kFontStyleNames, &C::Style, &C::SetStyle);
}

// Goes through operator=, so the copy gets the values but not the OnChange handler.
TFont::TFont(const TFont& other) : TPersistent()
{
    *this = other;
}

// Leaves this font's own OnChange in place and fires it once, after all the fields are set, even
// if the values were the same.
TFont& TFont::operator=(const TFont& other)
{
    if (this != &other) {
        name_ = other.name_;
        size_ = other.size_;
        color_ = other.color_;
        style_ = other.style_;
        charset_ = other.charset_;
        pitch_ = other.pitch_;
        Changed();
    }
    return *this;
}

void TFont::Assign(const TPersistent* source)
{
    // A null source also fails this cast and goes to the base class.
    if (auto font = dynamic_cast<const TFont*>(source)) {
        *this = *font;
        return;
    }
    TPersistent::Assign(source);
}

void TFont::SetName(const AnsiString& name)
{
    if (name.empty() || name == name_)
        return;
    name_ = name;
    Changed();
}

void TFont::SetSize(int points)
{
    if (points == size_)
        return;
    size_ = points;
    Changed();
}

int TFont::Height() const
{
    return -MulDiv(size_, kScreenPixelsPerInch, 72);
}

// Rounds to whole points, so a height may not read back exactly: -14 becomes 11 points, which
// reads as -15. The sign is flipped, so a positive height gives a negative size.
void TFont::SetHeight(int pixels)
{
    SetSize(-MulDiv(pixels, 72, kScreenPixelsPerInch));
}

void TFont::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (charset == charset_)
        return;
    charset_ = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch == pitch_)
        return;
    pitch_ = pitch;
    Changed();
}

bool TFont::SameAs(const TFont& other) const
{
    return AnsiSameText(name_, other.name_) && size_ == other.size_ && color_ == other.color_ &&
           style_ == other.style_ && charset_ == other.charset_ && pitch_ == other.pitch_;
}

void TFont::Changed()
{
    OnChange(this);
}

QFont TFont::ToQFont() const
{
    return QFontFor(name_, Height(), style_, pitch_);
}

AnsiString SubstituteFontName(const AnsiString& name)
{
    for (const auto& s : kFontSubstitutes)
        if (AnsiSameText(name, s.Name))
            return s.Family;
    return name;
}

void InstallFontSubstitutions()
{
    for (const auto& s : kFontSubstitutes)
        QFont::insertSubstitution(QString::fromLatin1(s.Name), QString::fromLatin1(s.Family));
    // Measured before, a substituted name may have resolved to another family.
    ForgetTextMeasurements();
}

// Only the width depends on the text; an empty string still gets the font's line height.
TSize TextExtent(const TFont& font, const AnsiString& text)
{
    return {MeasuredAdvance(font.Name(), font.Height(), font.Style(), font.Pitch(), text),
            MeasuredLineHeight(font.Name(), font.Height(), font.Style(), font.Pitch())};
}

int TextAdvance(const TFont& font, const AnsiString& text)
{
    return MeasuredAdvance(font.Name(), font.Height(), font.Style(), font.Pitch(), text);
}
