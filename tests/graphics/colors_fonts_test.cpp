/*
 * Checks the values that drawing and form descriptions rely on: colours and their names, font
 * sizes and measurements, pen and brush defaults, and properties set by name. Most tests walk a
 * small table of inputs and expected results, often converting in both directions so that the two
 * conversions cannot drift apart. Expected font families and text sizes depend on the Liberation
 * fonts being installed. The colour names and Qt's font substitutions need a registration call
 * before they are looked up.
 */
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/pen.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

TEST(Colors, ResolveToRgb)
{
    // Red is the lowest byte, so clNavy, a dark blue, is 0x800000. System colours have fixed
    // values here, and the special values resolve too: clNone to white, clDefault and unknown
    // system colours to black.
    struct Case {
        TColor Color;
        std::uint32_t Rgb;
    } cases[] = {
        {clRed, 0x0000FF},          {clNavy, 0x800000},        {clWhite, 0xFFFFFF},
        {clBtnFace, RGB(212, 208, 200)}, {clWindow, 0xFFFFFF},   {clWindowText, 0x000000},
        {clHighlight, RGB(10, 36, 106)}, {clInfoBk, RGB(255, 255, 225)},
        {clNone, 0xFFFFFF},         {clDefault, 0x000000},
        {SystemColor(200), 0x000000},  // unknown system colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.Color), c.Rgb) << std::hex << c.Color;
}

TEST(Colors, NamesOfFormDescriptions)
{
    // A colour without a name is written as eight hex digits with blue before green before red, so
    // RGB(1, 2, 3) becomes $00030201.
    struct Case {
        TColor Color;
        const char* Text;
    } cases[] = {
        {clRed, "clRed"}, {clBtnFace, "clBtnFace"}, {clWindowText, "clWindowText"},
        {clNone, "clNone"}, {RGB(1, 2, 3), "$00030201"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.Color), c.Text);
        EXPECT_EQ(StringToColor(c.Text), c.Color);
    }
    // Names are matched without regard to case. An unknown name gives an empty result here, while
    // StringToColor throws on text it cannot convert.
    EXPECT_EQ(IdentToColor("CLRED"), clRed);
    EXPECT_EQ(IdentToColor("clNothing"), std::nullopt);
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);  // 0x8000000F as stored signed
    EXPECT_THROW(StringToColor("$12G"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
}

TEST(Fonts, DefaultsAndHeightConversion)
{
    TFont f;
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Color(), clWindowText);
    EXPECT_TRUE(f.Style().Empty());
    struct Case {
        int Size, Height;
    } cases[] = {{8, -11}, {10, -13}, {12, -16}, {9, -12}, {24, -32}};
    // Height is the negative pixel size at 96 dots per inch, rounded: 8 * 96 / 72 = 10.67 gives
    // -11. The way back rounds as well, 11 * 72 / 96 = 8.25 giving 8, so these sizes return
    // unchanged.
    for (const auto& c : cases) {
        f.SetSize(c.Size);
        EXPECT_EQ(f.Height(), c.Height);
        // A fresh font makes sure the size comes from the height and is not left over from
        // SetSize.
        TFont g;
        g.SetHeight(c.Height);
        EXPECT_EQ(g.Size(), c.Size);
    }
}

TEST(Fonts, WindowsNamesResolveToMetricTwins)
{
    struct Case {
        const char* Name;
        const char* Family;
    } cases[] = {
        {"Arial", "Liberation Sans"},     {"arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
        {"MS Sans Serif", "Liberation Sans"},    {"System", "Liberation Sans"},
    };
    for (const auto& c : cases) {
        TFont f;
        f.SetName(c.Name);
        QFont q = f.ToQFont();
        EXPECT_EQ(q.family().toStdString(), c.Family);
        // family() returns the name that was asked for, whereas QFontInfo reports the font Qt
        // really uses. This check therefore fails when the font is missing even though the name
        // was mapped correctly.
        EXPECT_EQ(QFontInfo(q).family().toStdString(), c.Family) << "font not installed";
    }
}

TEST(Fonts, ToQFontUsesPixelsAt96DpiAndStyle)
{
    TFont f;
    f.SetName("Arial");
    f.SetSize(10);
    f.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
    QFont q = f.ToQFont();
    // 10 * 96 / 72 = 13.33, rounded to 13.
    EXPECT_EQ(q.pixelSize(), 13);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.italic());
    EXPECT_TRUE(q.underline());
    EXPECT_TRUE(q.strikeOut());
}

TEST(Fonts, TextExtentOnTheScreen)
{
    TFont arial;
    arial.SetName("Arial");
    arial.SetSize(10);
    EXPECT_EQ(TextExtent(arial, "Total"), (TSize{27, 15}));
    EXPECT_EQ(TextExtent(arial, "").cx, 0);
    // Empty text has no width but keeps the full line height, so a layout does not collapse on it.
    EXPECT_EQ(TextExtent(arial, "").cy, 15);
    TFont big = arial;
    big.SetSize(20);
    EXPECT_GT(TextExtent(big, "Total").cx, 50);
}

TEST(Fonts, AssignCopiesAndRefusesOtherClasses)
{
    TFont a;
    a.SetName("Courier New");
    a.SetSize(14);
    a.SetColor(clRed);
    a.SetStyle({fsBold});
    TFont b;
    int changes = 0;
    b.OnChange = TNotifyEvent::Free([&](TObject*) { ++changes; });
    b.Assign(&a);
    EXPECT_TRUE(b.SameAs(a));
    // At least one notification is required; how many Assign sends is left open.
    EXPECT_GE(changes, 1);
    TPen pen;
    // A different class and a null source are both refused with the same exception.
    EXPECT_THROW(b.Assign(&pen), EConvertError);
    EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(PensAndBrushes, ClassicDefaultsAndRules)
{
    TPen pen;
    EXPECT_EQ(pen.Color(), clBlack);
    EXPECT_EQ(pen.Width(), 1);
    EXPECT_EQ(pen.Style(), psSolid);
    EXPECT_EQ(pen.Mode(), pmCopy);
    // A width of 0 is raised to 1, so a pen has at least one pixel.
    pen.SetWidth(0);
    EXPECT_EQ(pen.Width(), 1);

    TBrush brush;
    EXPECT_EQ(brush.Color(), clWhite);
    EXPECT_EQ(brush.Style(), bsSolid);
    brush.SetStyle(bsClear);
    brush.SetColor(clRed);  // a colour makes a clear brush solid again
    EXPECT_EQ(brush.Style(), bsSolid);

    TBrush copy;
    copy.Assign(&brush);
    EXPECT_TRUE(copy == brush);
}

TEST(PublishedProperties, FontPenAndBrushAreSetByName)
{
    TFont font;
    const TPropertyList& props = font.Published();
    struct Case {
        const char* Name;
        TFormValue Value;
    } cases[] = {
        {"Name", TFormValue::Str("Arial")},
        {"Size", TFormValue::Int(12)},
        {"Color", TFormValue::Ident("clNavy")},
        {"Charset", TFormValue::Int(ANSI_CHARSET)},
    };
    for (const auto& c : cases) {
        const TPropInfo* info = props.Find(c.Name);
        ASSERT_NE(info, nullptr) << c.Name;
        // Values go in as they stand in a form description, a colour as its identifier, and the
        // property converts them.
        info->SetValue(font, c.Value, nullptr);
    }
    TFormValue style;
    // A set is given as the names of its members, not as a number.
    style.type = TFormValue::Type::Set;
    style.items = {"fsBold", "fsUnderline"};
    props.Find("Style")->SetValue(font, style, nullptr);
    EXPECT_EQ(font.Name(), "Arial");
    EXPECT_EQ(font.Size(), 12);
    EXPECT_EQ(font.Height(), -16);
    EXPECT_EQ(font.Color(), clNavy);
    EXPECT_EQ(font.Style(), (TFontStyles{fsBold, fsUnderline}));
    // Height carries the size; Size itself is never written.
    EXPECT_TRUE(props.Find("Height")->IsStored(font));
    EXPECT_FALSE(props.Find("Size")->IsStored(font));
    EXPECT_EQ(props.Find("Color")->GetValue(font).text, "clNavy");

    TPen pen;
    // A new pen still has its default width, so a form description need not store it. The same
    // holds for the brush colour below.
    EXPECT_FALSE(pen.Published().Find("Width")->IsStored(pen));
    pen.Published().Find("Style")->SetValue(pen, TFormValue::Ident("psDot"), nullptr);
    EXPECT_EQ(pen.Style(), psDot);
    TBrush brush;
    EXPECT_FALSE(brush.Published().Find("Color")->IsStored(brush));
    brush.Published().Find("Style")->SetValue(brush, TFormValue::Ident("bsClear"), nullptr);
    EXPECT_EQ(brush.Style(), bsClear);
    EXPECT_THROW(brush.Published().Find("Style")->SetValue(brush, TFormValue::Ident("bsNothing"), nullptr),
                 EConvertError);
}

TEST(PublishedProperties, EveryColourNameIsKnownToFormDescriptions)
{
    // Fills the identifier table, which has to happen before the lookups in the loop.
    RegisterColourIdents();
    for (TColor c : {clBlack, clBtnFace, clInfoBk, clNone, clDefault, clWindowText}) {
        AnsiString ident;
        ASSERT_TRUE(IntToIdent(kColourIdents, c, ident));
        EXPECT_EQ(ident, *ColorToIdent(c));
        // The table works with long long, so the value is cast back to TColor before it is
        // compared with the original.
        long long back = 0;
        ASSERT_TRUE(IdentToInt(kColourIdents, ident, back));
        EXPECT_EQ(TColor(back), c);
    }
}

TEST(Fonts, QtLearnsTheSameSubstitutions)
{
    // The substitutions must be in place before Qt resolves the font. The QFont is built directly,
    // without TFont, as a widget would do it.
    InstallFontSubstitutions();
    QFont widgetFont("MS Sans Serif");
    widgetFont.setPixelSize(11);
    EXPECT_EQ(QFontInfo(widgetFont).family().toStdString(), "Liberation Sans");
}
