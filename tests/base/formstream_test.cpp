/*
 * Reads form texts into the fixture classes, writes them back and checks objects, text and error
 * messages. A typical test builds a TTestForm, passes text to ReadForm, looks components up
 * through the root that owns them, and often feeds WriteForm's output to a second form. The
 * fixture registers the classes first and resets the shared settings and the log of Loaded calls,
 * because both outlive a single test. Single values go through SetPropertyText and
 * GetPropertyText, which use the same value syntax without a whole form.
 */
#include "form_fixtures.h"

#include "base/files.h"
#include "base/res_strings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <random>

using namespace fixtures;

namespace {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFixtureClasses();
        ResetShared();
        // Without this, names logged by earlier tests would stand in front of the expected ones.
        LoadedLog().clear();
    }
    void TearDown() override { ResetShared(); }

    static bool Holds(const std::string& text, const std::string& line)
    {
        // Finds the text anywhere, even inside a longer name, so callers add leading spaces or a
        // line end where that matters.
        return text.find(line) != std::string::npos;
    }
};

// Gives back the message of a parser error, or a fixed text when the form loads, so a table test
// fails with something readable. Exceptions of other types pass through.
std::string ParserMessage(TComponent* root, const std::string& text)
{
    try {
        ReadForm(root, text);
    } catch (const EParserError& e) {
        return e.Message();
    }
    return "(no error)";
}

// Filtros.HTML.Author goes through the component the form's constructor made, before the text's
// own Filtros block is reached. The second label mixes quoted pieces with a character code: #234
// is the e with circumflex, so the caption reads the same as if it were typed directly.
const char* kSheet = R"(object Sheet: TTestForm
  Caption = 'Ficha de Produto'
  Left = 10
  Font.Style = [fsBold, fsUnderline]
  Filtros.HTML.Author = 'Kalvenor'
  object RlFichaProd: TRlReport
    Page.PaperSize = fpLetter
    Page.LeftMargin = 12.7
    ReportTitle = 'Ficha de Produto'
    object PageHeaderBand1: TRlBand
      Height = 10.85
      object RlLabel1: TRlLabel
        Caption = 'Descrição:'
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Frame.DrawBottom = True
      end
      object RlLabel2: TRlLabel
        Caption = 'Refer'#234'ncia:'
        Alignment = taRightJustify
      end
    end
    object DetailBand1: TRlBand
      object RlLabel3: TRlLabel
        Color = clBlack
        Left = -2.5
      end
    end
  end
  object Filtros: TXpFilters
    PDF.JPEGQuality = 70
    VisibleFilters = [fkHTML, fkPDF]
  end
end
)";

} // namespace

TEST_F(FormTest, ReadsNestedObjectsIntoTheirContainersInFileOrder)
{
    TTestForm form;
    ReadForm(&form, kSheet);
    EXPECT_EQ(form.Name(), "Sheet");
    EXPECT_EQ(form.caption, "Ficha de Produto");
    EXPECT_EQ(form.left, 10);
    EXPECT_EQ(form.font->style, (TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline}));

    // The report is found from the form without regard to case.
    auto* report = dynamic_cast<TReport*>(form.FindComponent("rlfichaprod"));
    ASSERT_NE(report, nullptr);
    // Nested objects belong to the root, not to the object they stand in; the container just
    // adopts them.
    EXPECT_EQ(report->Owner(), &form);
    EXPECT_EQ(report->page->paper, fpLetter);
    EXPECT_DOUBLE_EQ(report->page->leftMargin, 12.7);
    ASSERT_EQ(report->bands.size(), 2u);
    EXPECT_EQ(report->bands[0]->Name(), "PageHeaderBand1");
    EXPECT_EQ(report->bands[1]->Name(), "DetailBand1");
    ASSERT_EQ(report->bands[0]->labels.size(), 2u);
    TLabel* l1 = report->bands[0]->labels[0];
    TLabel* l2 = report->bands[0]->labels[1];
    EXPECT_EQ(l1->Name(), "RlLabel1");
    EXPECT_EQ(l1->caption, Utf8ToAnsi("Descrição:"));
    EXPECT_EQ(l1->font->name, "Arial");
    EXPECT_TRUE(l1->frame->drawBottom);
    EXPECT_EQ(l2->caption, Utf8ToAnsi("Referência:"));
    EXPECT_EQ(l2->alignment, taRightJustify);
    TLabel* l3 = report->bands[1]->labels[0];
    EXPECT_EQ(l3->color, clBlack);
    EXPECT_DOUBLE_EQ(l3->left, -2.5);

    // The root's components in creation order: the fixed one first, then as read.
    ASSERT_EQ(form.ComponentCount(), 7);
    // The seven are Filtros, one report, two bands and three labels, however deep they stand in
    // the text.
    EXPECT_EQ(form.Components(0), form.filtros);
    // Only direct children of the form reach its ReadChild. Filtros comes second here although it
    // was created first, because this order follows the text.
    EXPECT_EQ(form.readChildren, (std::vector<std::string>{"RlFichaProd", "Filtros"}));
    EXPECT_EQ(Shared().html.author, "Kalvenor");
    EXPECT_EQ(Shared().pdf.jpegQuality, 70);
    EXPECT_EQ(Shared().visible, (TKinds{TKind::fkHTML, TKind::fkPDF}));
}

TEST_F(FormTest, ReusesTheComponentTheRootAlreadyOwns)
{
    TTestForm form;
    // Kept from before the read, so a replaced component would show as a different pointer.
    TFilters* fixed = form.filtros;
    ReadForm(&form, kSheet);
    EXPECT_EQ(form.filtros, fixed);
    // Counting by class catches a second Filtros that the pointer check alone would miss.
    int filters = 0;
    for (int i = 0; i < form.ComponentCount(); ++i)
        filters += form.Components(i)->ClassName() == "TXpFilters";
    EXPECT_EQ(filters, 1);
}

TEST_F(FormTest, LoadedRunsOnceForEveryComponentReadInFileOrderAfterLoading)
{
    TTestForm form;
    ReadForm(&form, kSheet);
    // Filtros is read as well but does not appear, because TFilters has no Loaded of its own to
    // write to the log.
    EXPECT_EQ(LoadedLog(), (std::vector<std::string>{"Sheet", "RlFichaProd", "PageHeaderBand1", "RlLabel1",
                               "RlLabel2", "DetailBand1", "RlLabel3"}));
    auto* l1 = dynamic_cast<TLabel*>(form.FindComponent("RlLabel1"));
    // Captions are assigned while loading is on, and the flag is off again once ReadForm returns.
    EXPECT_TRUE(l1->captionSetWhileLoading);
    EXPECT_FALSE(l1->Loading());
    EXPECT_FALSE(form.Loading());
}

namespace {
// Frees a component named Victim when loaded, as a Loaded may tidy up a form.
class TKiller : public TLabel {
public:
    using TLabel::TLabel;
    AnsiString ClassName() const override { return "TKiller"; }
    void Loaded() override
    {
        TLabel::Loaded();
        // Works for a form without a Victim as well, since deleting a null pointer does nothing.
        delete Owner()->FindComponent("Victim");
    }
};
} // namespace

TEST_F(FormTest, ALoadedThatFreesALaterComponentSkipsIt)
{
    // A Loaded may free a component read after it; that one must not be called.
    RegisterComponentClass<TKiller>("TKiller");
    TTestForm form;
    ReadForm(&form, "object F: TTestForm\n  object K: TKiller\n  end\n  object Victim: TRlLabel\n  end\n"
                    "  object After: TRlLabel\n  end\nend\n");
    EXPECT_EQ(form.FindComponent("Victim"), nullptr);
    // After still gets its call, so the list of waiting components goes on correctly past the
    // freed one.
    EXPECT_EQ(LoadedLog(), (std::vector<std::string>{"F", "K", "After"}));
}

TEST_F(FormTest, LoadingAssignsOnlyWhatTheTextHolds)
{
    // Two forms share one settings object: the second form's values win where both
    // store one; the first form's other values stay.
    TTestForm first, second;
    ReadForm(&first, "object A: TTestForm\n  Filtros.HTML.Author = 'first'\n  Filtros.HTML.JPEGQuality = 70\nend\n");
    ReadForm(&second, "object B: TTestForm\n  Filtros.HTML.Author = 'second'\nend\n");
    EXPECT_EQ(Shared().html.author, "second");
    // The second text does not mention JPEGQuality, so the 70 from the first form remains; a
    // reader that reset values to their defaults would leave 100.
    EXPECT_EQ(Shared().html.jpegQuality, 70);

    // Reading into the same form again leaves untouched values as they are.
    first.caption = "kept";
    first.font->height = -20;
    ReadForm(&first, "object A: TTestForm\n  Left = 3\nend\n");
    EXPECT_EQ(first.caption, "kept");
    EXPECT_EQ(first.font->height, -20);
    // The one value the second text names does change, which shows that the text was really read.
    EXPECT_EQ(first.left, 3);
}

TEST_F(FormTest, AnAlwaysStoredSetIsWrittenThroughTheComponentOnlyWhenItChanges)
{
    TTestForm form;
    // The shared set holds these three values already, so the setter sees no change and the
    // counter stays at zero.
    ReadForm(&form, "object A: TTestForm\n  object Filtros: TXpFilters\n    VisibleFilters = [fkHTML, fkPDF, fkRTF]\n  end\nend\n");
    EXPECT_EQ(Shared().visibleWrites, 0);
    ReadForm(&form, "object A: TTestForm\n  object Filtros: TXpFilters\n    VisibleFilters = []\n  end\nend\n");
    EXPECT_EQ(Shared().visibleWrites, 1);
    EXPECT_TRUE(Shared().visible.Empty());
    // The empty set is still written, and written back it empties the set again.
    const std::string text = WriteForm(&form);
    // An empty set normally counts as the default and is left out. Without AlwaysStored, a form
    // that hides every filter would read back with all three shown.
    EXPECT_TRUE(Holds(text, "    VisibleFilters = []\n")) << text;
}

TEST_F(FormTest, StoringRulesDecideWhatIsWritten)
{
    struct Case {
        const char* what;
        std::function<void(TLabel&)> change;
        const char* line; // expected line, or "" for nothing written
        const char* absent;
    };
    // Each case changes one property of a fresh label. The absent texts are matched against the
    // whole output, so "  Color" carries spaces to keep it apart from names like Frame.Color, and
    // "Left" works because the form's own Left is zero and unwritten too.
    const Case cases[] = {
        {"empty text", [](TLabel& l) { l.caption = ""; }, "", "Caption"},
        {"non-empty text", [](TLabel& l) { l.caption = "x"; }, "Caption = 'x'", nullptr},
        {"enum at default", [](TLabel& l) { l.alignment = taLeftJustify; }, "", "Alignment"},
        {"enum off default", [](TLabel& l) { l.alignment = taCenter; }, "Alignment = taCenter", nullptr},
        {"bool at default True", [](TLabel& l) { l.transparent = true; }, "", "Transparent"},
        {"bool off default", [](TLabel& l) { l.transparent = false; }, "Transparent = False", nullptr},
        {"colour at default", [](TLabel& l) { l.color = clWhite; }, "", "  Color"},
        {"colour by name", [](TLabel& l) { l.color = clBlack; }, "    Color = clBlack", nullptr},
        {"colour without name", [](TLabel& l) { l.color = 0x123456; }, "    Color = 1193046", nullptr},
        {"float at default", [](TLabel& l) { l.left = 0; }, "", "Left"},
        {"float off default", [](TLabel& l) { l.left = 184.68; }, "Left = 184.68", nullptr},
        {"whole float keeps its point", [](TLabel& l) { l.left = 10; }, "Left = 10.0", nullptr},
        {"nested value at default", [](TLabel& l) { l.font->height = -13; }, "", "Font.Height"},
        {"nested value", [](TLabel& l) { l.font->height = -27; }, "Font.Height = -27", nullptr},
        {"nested custom rule false", [](TLabel& l) { l.font->name = "MS Sans Serif"; }, "", "Font.Name"},
        {"nested custom rule true", [](TLabel& l) { l.font->name = "Arial"; }, "Font.Name = 'Arial'", nullptr},
        {"empty set at default", [](TLabel& l) { l.font->style = {}; }, "", "Font.Style"},
        {"set", [](TLabel& l) { l.font->style = {TFontStyle::fsItalic, TFontStyle::fsBold}; },
            "Font.Style = [fsBold, fsItalic]", nullptr},
        {"unassigned event", [](TLabel& l) { l.onClick.Clear(); }, "", "OnClick"},
        {"unset reference", [](TLabel& l) { l.focus = nullptr; }, "", "FocusControl"},
    };
    for (const auto& c : cases) {
        // A new form for each case keeps one change from showing up in the next case.
        TTestForm form;
        form.SetName("F");
        auto* label = new TLabel(&form);
        label->SetName("L");
        c.change(*label);
        const std::string text = WriteForm(&form);
        // A case sets either the expected line or the absent one: an empty line or a null absent
        // skips that half.
        if (*c.line) {
            EXPECT_TRUE(Holds(text, c.line)) << c.what << "\n" << text;
        }
        if (c.absent) {
            EXPECT_FALSE(Holds(text, c.absent)) << c.what << "\n" << text;
        }
    }
}

TEST_F(FormTest, ResourceTextDefaultsAreComparedAfreshAtEachWrite)
{
    TTestForm form;
    form.SetName("F");
    struct Case {
        const char* creator;
        const char* prev;
        bool creatorStored;
        bool prevStored;
    };
    // The second case differs from both resource texts, so the storing rule would allow it, but
    // empty text is left out anyway.
    const Case cases[] = {
        {"Relato", "Previous", false, false},
        {"", "", false, false}, // empty texts are never written
        {"Velmara", "previous", true, true}, // case counts
    };
    for (const auto& c : cases) {
        Shared().html.creator = c.creator;
        Shared().html.prevLink = c.prev;
        const std::string text = WriteForm(&form);
        EXPECT_EQ(Holds(text, "HTML.Creator"), c.creatorStored) << c.creator << "\n" << text;
        EXPECT_EQ(Holds(text, "HTML.PrevLinkText"), c.prevStored) << c.prev << "\n" << text;
    }
    // A translated resource changes the test with it.
    Shared().html.prevLink = "Anterior";
    // While the resource says "Previous" this text counts as changed and is written; after the
    // next call the two agree and it disappears.
    EXPECT_TRUE(Holds(WriteForm(&form), "HTML.PrevLinkText = 'Anterior'"));
    RegisterResString(65081, "Anterior");
    EXPECT_FALSE(Holds(WriteForm(&form), "PrevLinkText"));
    // Resource texts belong to the whole process, so the original has to come back for later
    // tests.
    RegisterResString(65081, "Previous");
}

TEST_F(FormTest, BaseRegistersTheReportPackResourceTexts)
{
    EXPECT_EQ(LoadResString(65079), "Relato");
    EXPECT_EQ(LoadResString(65080), "First");
    EXPECT_EQ(LoadResString(65081), "Previous");
    EXPECT_EQ(LoadResString(65082), "Next");
    EXPECT_EQ(LoadResString(65083), "Last");
    // An unregistered number gives an empty text, not an error.
    EXPECT_EQ(LoadResString(1), "");
}

TEST_F(FormTest, NeverStoredPropertiesAreNotWrittenButCanBeRead)
{
    TTestForm form;
    form.SetName("F");
    const std::string text = WriteForm(&form);
    EXPECT_FALSE(Holds(text, "About")) << text;
    // The name stands in the object line, so a separate Name value would say it twice.
    EXPECT_FALSE(Holds(text, "Name =")) << text;
    ReadForm(&form, "object F: TTestForm\n  object Filtros: TXpFilters\n    About = 'changed'\n  end\nend\n");
    // The assignment was accepted but dropped by the setter. The text comes back in quotes, as it
    // would stand in a form.
    EXPECT_EQ(GetPropertyText(form.filtros, "About"), "'XpFilters'");
}

TEST_F(FormTest, WritesInPropertyTableOrderNestedObjectsInside)
{
    TTestForm form;
    form.SetName("Sheet");
    form.caption = "Ficha";
    Shared().html.author = "A";
    Shared().html.jpegQuality = 70;
    Shared().html.singleFile = true;
    Shared().pdf.exportImages = false;
    // The form owns the report, the band and the label alike. The nesting in the output comes from
    // the ReadChild calls, not from ownership.
    auto* report = new TReport(&form);
    report->SetName("Rl");
    report->page->leftMargin = 12.7;
    report->options = {TReport::TOption::LastPageFooter};
    auto* band = new TBand(&form);
    band->SetName("B1");
    report->ReadChild(band);
    auto* label = new TLabel(&form);
    label->SetName("L1");
    label->caption = "x";
    band->ReadChild(label);

    // Values left at their defaults do not appear, such as the form's Left and Font. The HTML and
    // PDF lines come from the shared settings, which Filtros reaches through its table.
    const std::string expected =
        "object Sheet: TTestForm\n"
        "  Caption = 'Ficha'\n"
        "  object Filtros: TXpFilters\n"
        "    HTML.Author = 'A'\n"
        "    HTML.JPEGQuality = 70\n"
        "    HTML.SingleFile = True\n"
        "    PDF.ExportImages = False\n"
        "    VisibleFilters = [fkHTML, fkPDF, fkRTF]\n"
        "  end\n"
        "  object Rl: TRlReport\n"
        "    Page.LeftMargin = 12.7\n"
        "    Options = [LastPageFooter]\n"
        "    object B1: TRlBand\n"
        "      object L1: TRlLabel\n"
        "        Caption = 'x'\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "end\n";
    EXPECT_EQ(WriteForm(&form), expected);
}

TEST_F(FormTest, WrittenFormReadsBackToTheSameText)
{
    TTestForm form;
    ReadForm(&form, kSheet);
    const std::string once = WriteForm(&form);
    // The first read left its values in the shared settings. Without this, a value lost from the
    // written text would still be found there and the comparison would pass.
    ResetShared();
    TTestForm again;
    ReadForm(&again, once);
    EXPECT_EQ(WriteForm(&again), once);
}

TEST_F(FormTest, TextsRoundTripAccentsQuotesControlsAndUnmappedBytes)
{
    // The repeated quotes are part of the value, so each of the four has to be doubled when
    // written. The long text ends in an accented letter, so a split must not damage what follows
    // the first piece.
    const AnsiString texts[] = {
        Utf8ToAnsi("Observações: ação, €, “aspas”"),
        "it's ''quoted''",
        "line1\r\nline2\ttab",
        std::string("\x81\x8D\x8F\x90\x9D", 5), // bytes Windows-1252 leaves undefined
        std::string(200, 'x') + Utf8ToAnsi("é"),   // long: split into pieces
        "",
    };
    for (const auto& t : texts) {
        TTestForm form;
        form.SetName("F");
        auto* label = new TLabel(&form);
        label->SetName("L");
        label->caption = t;
        const std::string text = WriteForm(&form);
        // Decoding replaces invalid bytes, so the text survives the trip through QString unchanged
        // only when it was valid UTF-8.
        ASSERT_EQ(QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString(), text)
            << "written text is valid UTF-8";
        TTestForm back;
        ReadForm(&back, text);
        auto* l = dynamic_cast<TLabel*>(back.FindComponent("L"));
        ASSERT_NE(l, nullptr) << text;
        EXPECT_EQ(l->caption, t) << text;
    }
}

TEST_F(FormTest, ReadsCharacterCodesAndJoinedPieces)
{
    struct Case {
        const char* value;
        AnsiString expected;
    };
    // Pieces side by side join without a sign, and a plus joins them across a line break. Inside
    // quotes two quotes stand for one, so four in a row are a text of a single quote.
    const Case cases[] = {
        {"'Ref'#233'rencia'", "Ref\xE9rencia"},
        {"#65#66", "AB"},
        {"#$41'b'", "Ab"},
        {"#8364", "\x80"},          // a Unicode code point beyond one byte
        {"'a' +\n  'b' + #13#10", "ab\r\n"},
        {"'Descrição'", "Descri\xE7\xE3o"},
        {"''", ""},
        {"''''", "'"},
    };
    for (const auto& c : cases) {
        TLabel label(nullptr);
        // The value is parsed just as in a form, so no object block is needed around it.
        SetPropertyText(&label, "Caption", c.value);
        EXPECT_EQ(label.caption, c.expected) << c.value;
    }
}

TEST_F(FormTest, NumbersIgnoreTheLocale)
{
    // Copied into a string before the next call, which may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr) ? std::setlocale(LC_NUMERIC, nullptr) : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may not exist; the test holds either way
    // Gives the C++ locale a decimal comma even on a machine without the German locale.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));

    TTestForm form;
    form.SetName("F");
    auto* report = new TReport(&form);
    report->SetName("R");
    // A parser that followed the locale would stop at the point and store 1.
    SetPropertyText(report, "Page.LeftMargin", "1.25");
    SetPropertyText(report, "Page.PaperHeight", "279.4");
    EXPECT_DOUBLE_EQ(report->page->leftMargin, 1.25);
    const std::string text = WriteForm(&form);

    std::locale::global(old);
    // Comes after the C++ locale is restored, because setting a named global locale sets the C
    // locale as well.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(Holds(text, "Page.LeftMargin = 1.25\n")) << text;
    EXPECT_TRUE(Holds(text, "Page.PaperHeight = 279.4\n")) << text;
}

TEST_F(FormTest, ReadsNumbersInTheirForms)
{
    struct Case {
        const char* path;
        const char* value;
        std::string expected;
    };
    // The expected text is how the value is written back, not how it was typed: a whole number in
    // a float gains ".0", and a hexadecimal colour turns into its name, or into decimal when it
    // has none. $80000008 has to become the negative int behind clWindowText for the name to be
    // found.
    const Case cases[] = {
        {"Left", "-12", "-12.0"},          // an integer into a float
        {"Left", "1.5e3", "1500.0"},
        {"Color", "$00FF0000", "16711680"}, // hexadecimal
        {"Color", "$80000008", "clWindowText"},
        {"Color", "clwhite", "clWhite"},    // identifiers ignore case
        {"Font.Height", "-2147483648", "-2147483648"},
        {"Transparent", "false", "False"},
    };
    for (const auto& c : cases) {
        TLabel label(nullptr);
        SetPropertyText(&label, c.path, c.value);
        EXPECT_EQ(GetPropertyText(&label, c.path), c.expected) << c.path << " = " << c.value;
    }
}

// Negating the lowest 64-bit value written in hexadecimal overflowed while it was read.
TEST_F(FormTest, NegatedHexadecimalLimitsReadWithoutOverflow)
{
    struct Case {
        const char* value;
        bool loads;
        int left;
    };
    // As 64 bits, sixteen F digits are -1, so the minus sign gives 1. The value with just the top
    // bit set is its own negative and stays far outside a 32-bit Left.
    const Case cases[] = {
        {"-$8000000000000000", false, 0}, // the lowest 64-bit value, out of range for Left
        {"-$FFFFFFFFFFFFFFFF", true, 1},
        {"-$10", true, -16},
    };
    for (const auto& c : cases) {
        TTestForm form;
        // This is the form's own Left, an int, not the label's Left, which is a float.
        const std::string text = std::string("object F: TTestForm\n  Left = ") + c.value + "\nend\n";
        if (c.loads) {
            ReadForm(&form, text);
            EXPECT_EQ(form.left, c.left) << c.value;
        } else {
            EXPECT_THROW(ReadForm(&form, text), EParserError) << c.value;
        }
    }
}

// A number beyond a double property's range was stored as infinity, and the form written
// from it then held "inf", which no reader takes back.
TEST_F(FormTest, NumbersBeyondAFloatPropertysRangeAreRefused)
{
    struct Case {
        const char* value;
        bool loads;
    };
    // The largest double is about 1.8e308, so 1e308 just fits while 1e4000 would become infinity.
    const Case cases[] = {
        {"1e4000", false},
        {"-1e4000", false},
        {"1e308", true},
        {"1e-4000", true}, // too small becomes zero, which writes and reads back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TTestForm form;
        const std::string text =
            std::string("object F: TTestForm\n  object R: TRlReport\n    Page.LeftMargin = ") + c.value + "\n  end\nend\n";
        if (!c.loads) {
            EXPECT_THROW(ReadForm(&form, text), EParserError);
            continue;
        }
        ReadForm(&form, text);
        TTestForm again;
        // Passes if the written text can be read at all; the value itself is not compared.
        ReadForm(&again, WriteForm(&form));
    }
    // A long double property holds what a double cannot.
    TTestForm form;
    // This needs a long double with a wider range than double, such as the 80-bit format, which
    // reaches about 1e4932.
    ReadForm(&form, "object F: TTestForm\n  object R: TRlReport\n    Page.PaperHeight = 1e4000\n  end\nend\n");
    TTestForm again;
    ReadForm(&again, WriteForm(&form));
}

TEST_F(FormTest, EventsNameHandlersTheRootPublished)
{
    TTestForm form;
    // Handler names are looked up among the methods the form published in its constructor,
    // whichever component carries the event.
    ReadForm(&form, "object F: TTestForm\n"
                    "  object L: TRlLabel\n    OnClick = LabelClick\n  end\n"
                    "  object Filtros: TXpFilters\n    OnMakeRepFileName = MakeName\n  end\n"
                    "end\n");
    auto* label = dynamic_cast<TLabel*>(form.FindComponent("L"));
    ASSERT_TRUE(label->onClick.Assigned());
    label->onClick(label);
    EXPECT_EQ(form.clicks, (std::vector<TObject*>{label}));
    AnsiString name = "page";
    // The event set through Filtros lies in the shared settings, so it can be called from there.
    // The handler changes the name through its reference.
    Shared().onMakeName(nullptr, name, 3);
    EXPECT_EQ(name, "page_3");

    const std::string text = WriteForm(&form);
    // The writer has to get from the bound handler back to the name it was published under.
    EXPECT_TRUE(Holds(text, "    OnClick = LabelClick\n")) << text;
    EXPECT_TRUE(Holds(text, "    OnMakeRepFileName = MakeName\n")) << text;
    // Events come after the other values of their component.
    EXPECT_LT(text.find("VisibleFilters"), text.find("OnMakeRepFileName"));
}

TEST_F(FormTest, HandlersOfAFreedFormAreNeverCalled)
{
    // The label has no owner and stands outside the inner block, so it outlives the form its
    // handler belongs to.
    TLabel label(nullptr);
    {
        TTestForm form;
        // The form is passed along because handler names are looked up in it and this label does
        // not belong to it.
        SetPropertyText(&label, "OnClick", "LabelClick", &form);
        ASSERT_TRUE(label.onClick.Assigned());
    }
    EXPECT_FALSE(label.onClick.Assigned());
    label.onClick(&label); // does nothing
}

TEST_F(FormTest, ComponentReferencesResolveAfterTheWholeForm)
{
    TTestForm form;
    // A names B before B exists, so the reader must hold the reference back until the whole text
    // is read. B's reference starts with the root's own name, which is allowed as well.
    ReadForm(&form, "object F: TTestForm\n"
                    "  object A: TRlLabel\n    FocusControl = B\n  end\n"
                    "  object B: TRlLabel\n    FocusControl = F.A\n  end\n"
                    "end\n");
    auto* a = dynamic_cast<TLabel*>(form.FindComponent("A"));
    auto* b = dynamic_cast<TLabel*>(form.FindComponent("B"));
    EXPECT_EQ(a->focus, b);
    EXPECT_EQ(b->focus, a);
    const std::string text = WriteForm(&form);
    // Both belong to the same form, so the name is written without the form's name in front.
    EXPECT_TRUE(Holds(text, "FocusControl = B\n")) << text;
    // Freeing the referenced component clears the reference through the notification.
    delete b;
    EXPECT_EQ(a->focus, nullptr);
}

TEST_F(FormTest, ComponentsOfOtherFormsAreFoundThroughTheGlobalFinder)
{
    TTestForm main;
    main.SetName("Princ");
    auto* images = new TLabel(&main);
    images->SetName("ImageNaveg");
    // The lambda refers to the local form main, so the finder has to be cleared again before that
    // form is destroyed.
    SetGlobalComponentFinder([&](std::string_view name) -> TComponent* {
        return AnsiSameText(name, "Princ") ? &main : nullptr;
    });
    TTestForm child;
    ReadForm(&child, "object C: TTestForm\n  object L: TRlLabel\n    FocusControl = Princ.ImageNaveg\n  end\nend\n");
    SetGlobalComponentFinder(nullptr);
    auto* l = dynamic_cast<TLabel*>(child.FindComponent("L"));
    EXPECT_EQ(l->focus, images);
    // The finder is already cleared here, so writing the full path works without it.
    EXPECT_TRUE(Holds(WriteForm(&child), "FocusControl = Princ.ImageNaveg\n"));
}

TEST_F(FormTest, StringListsCollectionsAndBytesRoundTrip)
{
    TTestForm form;
    // The closing bracket may follow the last value or end directly. Hex digits are accepted in
    // both cases, a list line may be joined from pieces, and an empty quoted text counts as a
    // line.
    const char* text = "object F: TTestForm\n"
                       "  object R: TRlReport\n"
                       "    Panels = <\n"
                       "      item\n"
                       "        Width = 440\n"
                       "      end\n"
                       "      item\n"
                       "        Text = 'two'\n"
                       "      end>\n"
                       "    Picture = {\n"
                       "      00FF10ab}\n"
                       "    object B: TRlBand\n"
                       "      Lines = (\n"
                       "        'first'\n"
                       "        'second' + ' half'\n"
                       "        '')\n"
                       "    end\n"
                       "  end\n"
                       "end\n";
    ReadForm(&form, text);
    auto* r = dynamic_cast<TReport*>(form.FindComponent("R"));
    ASSERT_EQ(r->panels->Count(), 2);
    EXPECT_EQ(static_cast<TPanelItem*>(r->panels->Items(0))->width, 440);
    EXPECT_EQ(static_cast<TPanelItem*>(r->panels->Items(1))->text, "two");
    // The second item names no width, so it keeps the 50 it was created with and takes nothing
    // from its neighbour.
    EXPECT_EQ(static_cast<TPanelItem*>(r->panels->Items(1))->width, 50);
    EXPECT_EQ(r->picture, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10, 0xAB}));
    auto* b = dynamic_cast<TBand*>(form.FindComponent("B"));
    ASSERT_EQ(b->lines->Count(), 3);
    EXPECT_EQ(b->lines->Strings(1), "second half");
    EXPECT_EQ(b->lines->Strings(2), "");

    const std::string written = WriteForm(&form);
    TTestForm again;
    ReadForm(&again, written);
    // The comparison is with the first written text, not with the input, which is laid out
    // differently and has lower-case hex digits.
    EXPECT_EQ(WriteForm(&again), written);
    EXPECT_TRUE(Holds(written, "    Panels = <\n      item\n        Width = 440\n      end\n      item\n        Text = 'two'\n      end>\n"))
        << written;

    // Reading a list again replaces its lines; an empty collection empties it.
    ReadForm(&form, "object F: TTestForm\n  object R: TRlReport\n    Panels = <>\n    object B: TRlBand\n      Lines = ('only')\n    end\n  end\nend\n");
    // The pointers r and b from the first read are still good, because the second text names the
    // same objects and the reader reuses them.
    EXPECT_EQ(r->panels->Count(), 0);
    ASSERT_EQ(b->lines->Count(), 1);
    EXPECT_EQ(b->lines->Strings(0), "only");
}

TEST_F(FormTest, DamagedTextsRaiseParserErrorsNamingTheLine)
{
    struct Case {
        const char* text;
        const char* expected; // substrings of the message, '|' separated
    };
    const Case cases[] = {
        {"object F: TTestForm\n  Lefft = 1\nend\n", "Line 2|Lefft|does not exist"},
        {"object F: TTestForm\n  Left = 'x'\nend\n", "Line 2|F.Left"},
        {"object F: TTestForm\n  Left = 99999999999\nend\n", "Line 2|out of range"},
        {"object F: TTestForm\n  Font.Style = [fsBold, fsHuge]\nend\n", "Line 2|fsHuge"},
        {"object F: TTestForm\n  Font.Nope.Name = 'x'\nend\n", "Line 2|Nope"},
        {"object F: TTestForm\n  Caption.Name = 'x'\nend\n", "Line 2|Caption|not an object"},
        {"object F: TTestForm\n  Font = 3\nend\n", "Line 2|Font"},
        {"object F: TTestForm\n\n  object X: TRlNothing\n  end\nend\n", "Line 3|TRlNothing|not found"},
        {"object F: TTestForm\n  Caption = 'open\nend\n", "Line 2|Unterminated string"},
        {"object F: TTestForm\n  Left = 1\n", "Line 3|'end' expected|F"},
        {"object F: TTestForm\n  object L: TRlLabel\n    Caption = 'x'\n", "Line 4|'end' expected|L"},
        {"object F: TTestForm\n  Left 1\nend\n", "Line 2|'='"},
        {"object F: TOtherForm\nend\n", "Line 1|TOtherForm"},
        {"object F: TTestForm\n  object Filtros: TRlLabel\n  end\nend\n", "Line 2|Filtros|TXpFilters"},
        {"object F: TTestForm\n  object L: TRlLabel\n    OnClick = Missing\n  end\nend\n", "Line 3|L.OnClick|Missing"},
        {"object F: TTestForm\n  object L: TRlLabel\n    OnClick = MakeName\n  end\nend\n", "Line 3|wrong parameters"},
        {"object F: TTestForm\n  object L: TRlLabel\n    FocusControl = Ghost\n  end\nend\n", "Line 3|L.FocusControl|Ghost"},
        {"object F: TTestForm\n  object L: TRlLabel\n    FocusControl = Filtros\n  end\nend\n", "Line 3|wrong class"},
        {"object F: TTestForm\nend\nend\n", "Line 3|End of file expected"},
        {"object F: TTestForm\n  Caption = 'a' +\nend\n", "Line 3|Text expected"},
        {"object F: TTestForm\n  Left = 1x\nend\n", "Line 2|Invalid number"},
        {"object F: TTestForm\n  Caption = #99999999\nend\n", "Line 2|character code"},
        {"", "Line 1|'object' expected"},
        {"object F: TTestForm\n  Left = \x01\nend\n", "Line 2|Invalid character"},
        {"object F: TTestForm\n  object R: TRlReport\n    Picture = {0F1\n  }\n  end\nend\n", "Line 4|binary"},
        {"object F: TTestForm\n  object R: TRlReport\n    Panels = <\n      item\n        Wid = 1\n      end>\n  end\nend\n",
            "Line 5|Panels[0].Wid"},
        {"object F: TTestForm\n  object L: TRlLabel\n    object L: TRlLabel\n    end\n  end\nend\n", "Line 3|itself"},
    };
    for (const auto& c : cases) {
        TTestForm form;
        const std::string message = ParserMessage(&form, c.text);
        std::string rest = c.expected;
        size_t start = 0;
        while (start <= rest.size()) {
            const size_t bar = rest.find('|', start);
            const std::string part = rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            EXPECT_NE(message.find(part), std::string::npos) << "want \"" << part << "\" in: " << message
                                                             << "\nfor:\n" << c.text;
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
}

TEST_F(FormTest, AFailedLoadKeepsWhatWasReadAndSetsNothingHalfway)
{
    TTestForm form;
    // A value other than the default, so the check below can tell untouched from reset.
    form.left = 5;
    const std::string message = ParserMessage(&form, "object F: TTestForm\n"
                                                     "  Caption = 'read'\n"
                                                     "  Font.Style = [fsBold, fsNope]\n"
                                                     "  Left = 9\n"
                                                     "end\n");
    EXPECT_NE(message.find("Line 3"), std::string::npos);
    // Values read before the error stay; nothing is rolled back.
    EXPECT_EQ(form.caption, "read");
    EXPECT_TRUE(form.font->style.Empty()); // the failing set is not half-assigned
    EXPECT_EQ(form.left, 5);
    // The loading state has to end on the error path too, or later assignments would be taken for
    // part of a load.
    EXPECT_FALSE(form.Loading());
    // No Loaded call is made for a form that failed halfway, not even for the root.
    EXPECT_TRUE(LoadedLog().empty());
    // The form stays usable: a sound text reads into it afterwards.
    ReadForm(&form, "object F: TTestForm\n  Left = 9\nend\n");
    EXPECT_EQ(form.left, 9);
}

TEST_F(FormTest, RandomlyDamagedTextsNeverCrashTheReader)
{
    // The fixed seed makes a build repeat the same edits on each run, so a failing round can be
    // found again.
    std::mt19937 rng(20261218);
    const std::string base = kSheet;
    // Inserted one character at a time: punctuation that breaks the structure, a control byte, and
    // the two halves of an accented letter, each of which alone is broken UTF-8.
    const std::string alphabet = "object end item = : [ ] ( ) < > { } , + ' # $ - . 0 9 e\n\x01\xC3\xA9 TRlLabel Font.Style";
    int loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which insert and erase accept; overwriting a byte
            // does not, hence the test in its case.
            const size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
            case 0: text.erase(at, rng() % 12); break;
            case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 2: if (at < text.size()) text[at] = char(rng() % 256); break;
            // Copies up to 39 characters from elsewhere in the form, so whole keywords and names
            // turn up in the wrong place.
            case 3: text.insert(at, base.substr(rng() % base.size(), rng() % 40)); break;
            }
        }
        // The previous round may have left values in the shared settings.
        ResetShared();
        TTestForm form;
        try {
            ReadForm(&form, text);
            // Counted before the second read. If that read raised an error, the round would be
            // counted as refused too and the total would go past 3000.
            ++loaded;
            // Whatever loaded must write and read back.
            TTestForm again;
            ResetShared();
            ReadForm(&again, WriteForm(&form));
        } catch (const EParserError&) {
            ++refused;
        } catch (const Exception&) {
            // Errors of the library's other kinds are accepted refusals; an exception of a foreign
            // type would escape and fail the test.
            ++refused;
        }
    }
    // Both counts must be above zero: the edits have to break some texts and leave others
    // readable, or one half of the test would never run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(loaded + refused, 3000);
}

TEST_F(FormTest, ReadsCrLfTextsAndUnnamedObjects)
{
    TTestForm form;
    ReadForm(&form, "object F: TTestForm\r\n  Caption = 'a'\r\n  object TRlLabel\r\n    Caption = 'nameless'\r\n  end\r\nend\r\n");
    EXPECT_EQ(form.caption, "a");
    // The form's own Filtros is the first component and the nameless label the second. A label
    // without a name cannot be found by name, so it is taken by index.
    ASSERT_EQ(form.ComponentCount(), 2);
    auto* label = dynamic_cast<TLabel*>(form.Components(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "");
    EXPECT_EQ(label->caption, "nameless");
    const std::string text = WriteForm(&form);
    // An object without a name is written with its class alone, without a colon, which is also the
    // form it was read from.
    EXPECT_TRUE(Holds(text, "  object TRlLabel\n    Caption = 'nameless'\n  end\n")) << text;
}

TEST_F(FormTest, FormFilesAreUtf8OnDisk)
{
    const std::string dir = ::testing::TempDir();
    const AnsiString file = dir + "/form_roundtrip.txt";
    TTestForm form;
    form.SetName("F");
    // In memory the caption is Windows-1252, so the accented letter is one byte here and two in
    // the file.
    form.caption = Utf8ToAnsi("Relatório");
    WriteFormFile(&form, file);

    // Reads the raw bytes, because ReadFormFile would undo the conversion and hide a wrong
    // encoding.
    TFileStream in(file, fmOpenRead);
    std::string bytes(size_t(in.Size()), '\0');
    in.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
    EXPECT_TRUE(Holds(bytes, "Caption = 'Relatório'\n")) << bytes;

    TTestForm back;
    ReadFormFile(&back, file);
    EXPECT_EQ(back.caption, form.caption);
    DeleteFile(file);
    // A file that cannot be opened raises a stream error, not a parser error.
    EXPECT_THROW(ReadFormFile(&back, dir + "/no_such_form.txt"), EFOpenError);
}

TEST_F(FormTest, FormsCompiledInAsResourcesReadLikeFiles)
{
    TTestForm form;
    // The ":/" prefix is Qt's path into resources linked into the program, so no file on disk is
    // involved.
    ReadFormFile(&form, ":/forms/small_form.txt");
    EXPECT_EQ(form.caption, Utf8ToAnsi("Relatório de recurso"));
    EXPECT_EQ(form.left, 4);
    // A resource that does not exist raises the same error type as an absent file, so callers can
    // treat both alike.
    EXPECT_THROW(ReadFormFile(&form, ":/forms/missing.txt"), EFOpenError);
}
