// Kept measurements must be Qt's own: every font the reports use, every single-byte
// character and pair, asked again in another order, against a fresh QFontMetrics.
#include "graphics/font.h"
#include "graphics/metafile.h"
#include "graphics/paint_ops.h"
#include "graphics/text_metrics.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <random>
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

namespace {

// Words the reports print (catalogue, company record, the sample's fields), with the
// letter runs that ligate in some fonts and the bytes whose shaping depends on neighbours.
const char* const kRealTexts[] = {
    "Ficha do produto", "C\xF3" "digo", "Descri\xE7\xE3o", "Pre\xE7o unit\xE1rio: R$ 1.234,56",
    "Representante: Jo\xE3o Ara\xFAjo", "Rua Barata Ribeiro, 1001 - Copacabana", "CEP 22011-001",
    "Telefone (21) 2547-0099", "P\xE1gina 12 de 10000", "Total", "AVATAR Ty. WAVE fl\xF4r",
    "efficient affluent offload fifty waffle", "office\xADsupply", "tab\there", "\x80 15,00 \x96 \x93ok\x94",
    "\x8A\x8C\x8E\x9A\x9C\x9E\x9F \x85 \x89 \x99", "Fran\xE7ois \xC6" "sop \xDF \xD8resund",
};

}  // namespace

TEST(TextMeasurements, RandomAndRealTextsMeasureAsQtDoesInEveryReportFace)
{
    // Every face the sample report and the product sheets print in, with every style, as the
    // screen and the printer canvas ask for them.
    std::vector<TMetaFont> faces;
    auto add = [&](const char* name, std::initializer_list<int> heights, int styles) {
        for (int height : heights)
            for (int bits = 0; bits < styles; bits += (bits < 4 ? 1 : 4)) {
                TMetaFont f;
                f.Name = name;
                f.Height = height;
                f.Style = TFontStyles::FromBits(std::uint32_t(bits));
                faces.push_back(f);
            }
    };
    add("Arial", {-11, -12, -13, -16, -17, -21, -27, -100}, 16);
    add("Times New Roman", {-12, -15, -21, -50}, 4);
    add("MS Sans Serif", {-11}, 1);
    std::mt19937 random(1219);
    std::uniform_int_distribution<int> anyByte(1, 255), printable(32, 126), length(1, 60);
    std::vector<AnsiString> texts(std::begin(kRealTexts), std::end(kRealTexts));
    // Every byte inside a text, where contextual shaping (a soft hyphen, a tab) shows.
    for (int c = 1; c < 256; ++c) {
        AnsiString t;
        for (int j = 0; j < 6; ++j)
            t += char(printable(random));
        t += char(c);
        t += random() % 2 ? ' ' : char(printable(random));
        t += char(printable(random));
        texts.push_back(t);
    }
    for (int i = 0; i < 300; ++i) {
        AnsiString t;
        const int n = length(random);
        for (int j = 0; j < n; ++j) {
            // Mostly what real text holds, with spaces and now and then any byte at all.
            const int pick = random() % 10;
            t += pick == 0 ? char(anyByte(random)) : pick < 3 ? ' ' : char(printable(random));
        }
        texts.push_back(t);
    }
    for (const TMetaFont& f : faces) {
        SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(f.Height) + " style " +
                     std::to_string(f.Style.Bits()));
        const QFontMetrics fm(QFontOf(f));
        int wrong = 0, wrongPrefixes = 0;
        for (int round = 0; round < 2; ++round)
            for (const AnsiString& t : texts) {
                const int width = fm.horizontalAdvance(AnsiToQString(t));
                if (MeasuredAdvance(f.Name, f.Height, f.Style, f.Pitch, t) != width && ++wrong < 4)
                    ADD_FAILURE() << "[" << t << "]";
                if (round == 0 && t.size() < 20) {
                    const std::vector<int> dx = CharacterAdvances(f, t);
                    int sum = 0;
                    for (std::size_t i = 0; i < dx.size(); ++i) {
                        sum += dx[i];
                        if (sum != fm.horizontalAdvance(AnsiToQString(t.substr(0, i + 1))))
                            ++wrongPrefixes;
                    }
                }
            }
        EXPECT_EQ(wrongPrefixes, 0);

        // As line breaking asks: a text growing word by word, cut back, then changed at its
        // end, so that a measurement starts from part of the one before.
        int wrongRuns = 0;
        for (const char* real : kRealTexts) {
            const AnsiString t = real;
            std::vector<AnsiString> run;
            for (std::size_t k = 1; k <= t.size(); k += 3)
                run.push_back(t.substr(0, k));
            for (std::size_t k = t.size(); k > 1; k -= 2)
                run.push_back(t.substr(0, k));
            run.push_back(t + "Wg");
            run.push_back(t + "\xAD" "x");
            run.push_back(t.substr(0, t.size() / 2) + "AV");
            for (const AnsiString& r : run)
                if (MeasuredAdvance(f.Name, f.Height, f.Style, f.Pitch, r) != fm.horizontalAdvance(AnsiToQString(r)))
                    ++wrongRuns;
        }
        EXPECT_EQ(wrongRuns, 0);
    }
}
