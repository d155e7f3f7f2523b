// Kept measurements must be Qt's own: every font the reports use, every single-byte
// character and pair, asked again in another order, against a fresh QFontMetrics.
#include "graphics/font.h"
#include "graphics/metafile.h"
#include "graphics/paint_ops.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FontCase {
    const char* Name;
    int Size;
    TFontStyles Style;
    TFontPitch Pitch;
};

// The reports' fonts, and neighbours that differ in one thing only, so that a kept
// width can never be handed to the wrong face.
const FontCase kFonts[] = {
    {"Arial", 10, {}, fpDefault},
    {"Arial", 10, TFontStyles{fsBold}, fpDefault},
    {"Arial", 11, {}, fpDefault},
    {"Arial", 16, TFontStyles{fsBold, fsUnderline}, fpDefault},
    {"Arial", 8, TFontStyles{fsItalic}, fpDefault},
    {"Times New Roman", 11, {}, fpDefault},
    {"Courier New", 9, {}, fpFixed},
    {"MS Sans Serif", 8, {}, fpDefault},
};

TFont FontOf(const FontCase& c)
{
    TFont f;
    f.SetName(c.Name);
    f.SetSize(c.Size);
    f.SetStyle(c.Style);
    f.SetPitch(c.Pitch);
    return f;
}

int Fresh(const TFont& font, const AnsiString& text)
{
    return QFontMetrics(font.ToQFont()).horizontalAdvance(AnsiToQString(text));
}

}  // namespace

TEST(TextMeasurements, EveryCharacterAndPairMeasuresAsQtDoesInEveryReportFont)
{
    std::vector<AnsiString> texts;
    for (int a = 1; a < 256; ++a)
        texts.push_back(AnsiString(1, char(a)));
    // Pairs where kerning shows, and every character after a few common ones.
    for (int a = 1; a < 256; ++a)
        for (char b : {'A', 'T', 'V', 'f', 'o', '.', ' '}) {
            texts.push_back(AnsiString{char(a), b});
            texts.push_back(AnsiString{b, char(a)});
        }
    // Warm every face first, in another order, so answers come from what was kept.
    for (const AnsiString& t : texts)
        for (const FontCase& c : kFonts)
            (void)TextExtent(FontOf(c), t);
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Size));
        const TFont font = FontOf(c);
        const int height = QFontMetrics(font.ToQFont()).height();
        int wrong = 0;
        for (const AnsiString& t : texts) {
            const TSize kept = TextExtent(font, t);
            if (kept.cx != Fresh(font, t) || kept.cy != height)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TextMeasurements, AllPairsOfArialAndLongTextsMeasureAsQtDoes)
{
    TFont arial;
    arial.SetName("Arial");
    arial.SetSize(10);
    const QFontMetrics fm(arial.ToQFont());
    int wrong = 0;
    for (int a = 32; a < 256; ++a)
        for (int b = 32; b < 256; ++b) {
            const AnsiString t{char(a), char(b)};
            (void)TextExtent(arial, t);
            if (TextExtent(arial, t).cx != fm.horizontalAdvance(AnsiToQString(t)))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Beyond what is kept: measured afresh, the same.
    AnsiString longText;
    while (longText.size() < 5000)
        longText += "Descri\xE7\xE3o AVTa, ";
    EXPECT_EQ(TextExtent(arial, longText).cx, fm.horizontalAdvance(AnsiToQString(longText)));
    EXPECT_EQ(TextExtent(arial, longText).cx, fm.horizontalAdvance(AnsiToQString(longText)));
}

TEST(TextMeasurements, CharacterAdvancesSumToEachPrefixWidth)
{
    TMetaFont font;
    font.Name = "Times New Roman";
    font.Height = -15;
    const QFontMetrics fm(QFontOf(font));
    for (const AnsiString& text : {AnsiString("AVATAR Ty."), AnsiString("caf\xE9 \x96 a\xE7\xFA" "car"), AnsiString()}) {
        SCOPED_TRACE(text);
        for (int round = 0; round < 2; ++round) {
            const std::vector<int> dx = CharacterAdvances(font, text);
            ASSERT_EQ(dx.size(), text.size());
            int sum = 0;
            for (std::size_t i = 0; i < dx.size(); ++i) {
                sum += dx[i];
                EXPECT_EQ(sum, fm.horizontalAdvance(AnsiToQString(text.substr(0, i + 1))));
            }
        }
    }
}
