#pragma once
// Fonts after the class library's TFont, mapped to Qt at the screen's 96 pixels per inch.
// Names without a metric twin on Linux resolve through one substitution table.
#include "base/ansistring.h"
#include "base/object.h"
#include "base/persistent.h"
#include "base/publisher.h"
#include "base/set.h"
#include "graphics/colors.h"
#include "graphics/types.h"

#include <cstdint>

class QFont;

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
extern const TEnumNames kFontStyleNames;

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
extern const TEnumNames kFontPitchNames;

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;

// The screen's resolution, which point sizes convert through.
constexpr int kScreenPixelsPerInch = 96;

class TFont : public TPersistent {
public:
    TFont() = default;
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);

    AnsiString ClassName() const override { return "TFont"; }
    void Assign(const TPersistent* source) override;
    // Charset, Color, Height, Name, Pitch, Size (not stored: Height holds it), Style.
    const TPropertyList& Published() const override;
    static void DefineProperties(TPublisher<TFont>& p);

    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name);
    // Points.
    int Size() const { return size_; }
    void SetSize(int points);
    // Pixels: negative is the character height, as the class library computes it
    // (-MulDiv(Size, 96, 72)); setting it changes Size.
    int Height() const;
    void SetHeight(int pixels);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);

    // Same name (ignoring case), size, colour, style, charset and pitch.
    bool SameAs(const TFont& other) const;

    // The Qt font: substituted family, pixel size round(Size * 96 / 72), style.
    QFont ToQFont() const;

    TNotifyEvent OnChange;

private:
    void Changed();

    AnsiString name_ = "MS Sans Serif";
    int size_ = 8;
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = fpDefault;
};

// The family Qt is asked for: "Arial" -> "Liberation Sans", "Times New Roman" ->
// "Liberation Serif", "Courier New" -> "Liberation Mono", "MS Sans Serif" and "System" ->
// "Liberation Sans"; other names unchanged.
AnsiString SubstituteFontName(const AnsiString& name);
// Teaches Qt the same substitutions (QFont::insertSubstitution), so widgets given a
// Windows family name by a form resolve as TFont::ToQFont does. Call once at start-up.
void InstallFontSubstitutions();

// Text extent "on the screen": integer advance width and line height in pixels.
TSize TextExtent(const TFont& font, const AnsiString& text);
// TextExtent's width alone.
int TextAdvance(const TFont& font, const AnsiString& text);
