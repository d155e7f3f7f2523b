// Report forms read from form descriptions: bands and printables adopted by their
// parents, lengths in millimetres printed in 0.1 mm, and a round trip through the writer.
#include "report_fixture.h"

#include "base/errors.h"
#include "base/formstream.h"
#include "graphics/metafile.h"
#include "report/rl_dataset.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

// The letterhead as stored: three bands, two blue rules.
constexpr const char* kLetterhead = R"(object RptTimbrado: TComponent
  object RlTimbrado: TRlReport
    ReportTitle = ''
    Options = [FirstPageHeader, LastPageFooter]
    PrintIfEmpty = True
    Page.PaperSize = fpA4
    Page.Orientation = poPortrait
    Page.LeftMargin = 12.7
    Page.TopMargin = 12.7
    Page.RightMargin = 12.7
    Page.BottomMargin = 12.7
    Frame.Color = clBlack
    Units = ruInches
    Zoom = 100
    object TitleBand1: TRlBand
      Width = 184.68
      Height = 10.32
      BandType = rbTitle
      Color = clWhite
      Frame.Color = 16607772
      Frame.DrawBottom = True
    end
    object DetailBand1: TRlBand
      Width = 184.68
      Height = 240.77
    end
    object RlBand1: TRlBand
      Width = 184.68
      Height = 17.73
      BandType = rbPageFooter
      Frame.Color = 16607772
      Frame.DrawTop = True
    end
  end
end
)";

// The forms name colours; make sure the names the tests use resolve whoever registers
// the colour map (adding names again is harmless).
[[maybe_unused]] const bool kColourNames = [] {
    // Runs while the program's static data is initialised, before any test reads a form. The bool
    // exists only to give the call a place to run.
    RegisterIdentMap(kColourIdents, {{"clBlack", clBlack}, {"clWhite", clWhite}});
    return true;
}();

// Picks lines by exact pen colour, which leaves out anything drawn in another colour. Drawing
// order is kept, so the caller can take the title rule as the first and the footer rule as the
// second.
std::vector<TMetaLine> LinesOf(const TMetafile& page, TColor color)
{
    std::vector<TMetaLine> lines;
    for (const auto& r : page.Records())
        if (auto* line = std::get_if<TMetaLine>(&r))
            if (line->Pen.Color == color)
                lines.push_back(*line);
    return lines;
}

}  // namespace

TEST(ReportForms, LetterheadLoadsWithItsBandsInOrder)
{
    TComponent form(nullptr);
    ReadForm(&form, kLetterhead);
    auto* report = dynamic_cast<TRlReport*>(form.FindComponent("RlTimbrado"));
    // A failed lookup or cast gives null; the assertion ends the test before the pointer is used.
    ASSERT_NE(report, nullptr);
    // The form says inches, yet its lengths still count as millimetres: the margin stays 12.7 and
    // is not converted.
    EXPECT_EQ(report->Units(), ruInches);
    EXPECT_DOUBLE_EQ(double(report->Page().LeftMargin()), 12.7);
    ASSERT_EQ(report->BandCount(), 3);
    EXPECT_EQ(report->Bands(0)->Name(), "TitleBand1");
    EXPECT_EQ(report->Bands(0)->BandType(), rbTitle);
    // 10.32 mm in the form becomes 103.2 tenths of a millimetre. The tolerance allows for decimal
    // fractions that binary numbers cannot hold exactly.
    EXPECT_NEAR(double(report->Bands(0)->Size().Height), 103.2, 1e-9);
    EXPECT_NEAR(double(report->Bands(0)->Size().Width), 1846.8, 1e-9);
    // The stored text gives this band no type, so this is the default.
    EXPECT_EQ(report->Bands(1)->BandType(), rbDetail);
    EXPECT_EQ(report->Bands(2)->BandType(), rbPageFooter);
    EXPECT_EQ(report->Bands(2)->Frame().Color(), 16607772);
    EXPECT_TRUE(report->Bands(2)->Frame().DrawTop());
    // The footer stores only DrawTop; switching on one side must not switch on another.
    EXPECT_FALSE(report->Bands(2)->Frame().DrawBottom());
}

TEST(ReportForms, LetterheadPrintsOnePageWithTheTwoRules)
{
    TComponent form(nullptr);
    ReadForm(&form, kLetterhead);
    auto* report = dynamic_cast<TRlReport*>(form.FindComponent("RlTimbrado"));
    ASSERT_NE(report, nullptr);
    // The second pass prepares the same report again and must give the same single page, not add
    // pages or lines to the first result.
    for (int pass = 0; pass < 2; ++pass) {
        report->Prepare();
        // The bands take 10.32 + 240.77 + 17.73 = 268.82 mm, and the margins leave 297 - 25.4 =
        // 271.6 mm, so everything fits on one page.
        ASSERT_EQ(report->Printer()->PageCount(), 1);
        const TMetafile& page = *report->Printer()->PageMetafile(1);
        // A4 in pixels at 96 per inch: 210 mm gives 793.7 and 297 mm gives 1122.5, rounded to 794
        // and 1123.
        EXPECT_EQ(page.Width(), 794);
        EXPECT_EQ(page.Height(), 1123);
        // The lower rule is expected at 266.57 mm, which is 1007.5 pixels, rounded to 1008.
        const auto rules = LinesOf(page, 16607772);
        ASSERT_EQ(rules.size(), 2u);
        // Upper rule on the title band's last pixel row: 23.02 mm is pixel 87.
        EXPECT_EQ(rules[0].From.Y, 86);
        EXPECT_EQ(rules[0].To.Y, 86);
        // The left margin: 12.7 mm is half an inch, so 48 pixels.
        EXPECT_EQ(rules[0].From.X, 48);
        // Lower rule on the footer's top edge: 297 - 12.7 - 17.73 mm.
        EXPECT_EQ(rules[1].From.Y, 1008);
    }
}

TEST(ReportForms, PrintablesLoadIntoTheirBandsInMillimetres)
{
    constexpr const char* text = R"(object Form: TComponent
  object Data: TRlMemoryDataSet
  end
  object Rl: TRlReport
    DataSet = Data
    object Header: TRlBand
      BandType = rbPageHeader
      Height = 10.85
      object RlLabel1: TRlLabel
        Left = 62.18
        Top = 2.65
        Width = 60.06
        Height = 8.73
        Caption = 'Ficha de Produto'
        Transparent = False
        Font.Color = clWindowText
        Font.Height = -27
        Font.Name = 'Arial'
        Font.Style = [fsBold, fsUnderline]
      end
      object RlDBText2: TRlDBText
        Left = 169.86
        Top = 0.53
        Width = 14.29
        Height = 4.5
        Alignment = taRightJustify
        DataField = 'Referencia'
      end
    end
    object Footer: TRlBand
      BandType = rbPageFooter
      Height = 38.1
      object RlShape1: TRlShape
        Left = 0.26
        Width = 184.41
        Height = 20.64
        Shape = rlsRectangle
        Pen.Color = clBlack
        Pen.Width = 1
        Brush.Color = clWhite
        Brush.Style = bsSolid
      end
      object XpImage: TRlDBImage
        Center = True
        DataField = 'Foto'
      end
    end
  end
end
)";
    TComponent form(nullptr);
    ReadForm(&form, text);
    auto* report = dynamic_cast<TRlReport*>(form.FindComponent("Rl"));
    ASSERT_NE(report, nullptr);
    // The form names its data set as text. Reading must turn that name into the very object found
    // under it, here seen through its interface.
    EXPECT_EQ(report->DataSet(), dynamic_cast<IRlDataSet*>(form.FindComponent("Data")));
    TRlCustomBand* header = report->Bands(0);
    ASSERT_EQ(header->PrintableCount(), 2);
    auto* title = dynamic_cast<TRlLabel*>(header->Printables(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Caption(), "Ficha de Produto");
    // Positions follow the same rule as band sizes: 62.18 mm reads as 621.8.
    EXPECT_NEAR(double(title->Size().Left), 621.8, 1e-9);
    EXPECT_NEAR(double(title->Size().Height), 87.3, 1e-9);
    EXPECT_EQ(title->Width(), 227);  // pixels on the form: 60.06 mm at 96 per inch
    EXPECT_FALSE(title->Transparent());
    EXPECT_EQ(title->Font().Name(), "Arial");
    // The stored height of -27 pixels is 27 * 72 / 96 = 20.25 points, rounded to 20.
    EXPECT_EQ(title->Font().Size(), 20);
    EXPECT_TRUE(title->Font().Style().Contains(fsUnderline));
    auto* ref = dynamic_cast<TRlDBText*>(header->Printables(1));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Alignment(), taRightJustify);
    EXPECT_EQ(ref->DataField(), "Referencia");
    TRlCustomBand* footer = report->Bands(1);
    ASSERT_EQ(footer->PrintableCount(), 2);
    EXPECT_NE(dynamic_cast<TRlShape*>(footer->Printables(0)), nullptr);
    auto* image = dynamic_cast<TRlDBImage*>(footer->Printables(1));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Center());
    // Nesting in the text decides the parent: the image belongs to the footer because it stands
    // inside that object.
    EXPECT_EQ(image->ParentBand(), footer);

    // Written back, printables stand inside their bands and read back the same.
    const std::string written = WriteForm(&form);
    // A separate root, so the copy's components can bear the same names without meeting the
    // originals.
    TComponent copy(nullptr);
    ReadForm(&copy, written);
    auto* again = dynamic_cast<TRlReport*>(copy.FindComponent("Rl"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->BandCount(), 2);
    ASSERT_EQ(again->Bands(0)->PrintableCount(), 2);
    EXPECT_EQ(again->Bands(0)->Printables(0)->Name(), "RlLabel1");
    EXPECT_EQ(again->Bands(1)->Printables(1)->Name(), "XpImage");
    // Comparing the whole text also covers properties not checked one by one. It is compared with
    // the first written text, not the source, whose layout and stored defaults may differ.
    EXPECT_EQ(WriteForm(&copy), written);
}

TEST(ReportForms, WrittenFormReadsBackTheSameLayout)
{
    TComponent form(nullptr);
    form.SetName("Form");
    ReadForm(&form, kLetterhead);
    const std::string written = WriteForm(&form);
    EXPECT_EQ(written.find("PageWidth"), std::string::npos) << "a standard paper stores no size";
    EXPECT_EQ(written.find("ShowProgress"), std::string::npos) << "defaults are not stored";

    TComponent copy(nullptr);
    ReadForm(&copy, written);
    auto* report = dynamic_cast<TRlReport*>(copy.FindComponent("RlTimbrado"));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->BandCount(), 3);
    // 17.73 mm is still 177.3 tenths after a write and a read, so the trip through text loses no
    // precision that matters.
    EXPECT_NEAR(double(report->Bands(2)->Size().Height), 177.3, 1e-9);
    EXPECT_TRUE(report->Bands(0)->Frame().DrawBottom());
    EXPECT_EQ(WriteForm(&copy), written);
}

TEST(ReportForms, DataSetThatIsNotADataSetIsRefused)
{
    constexpr const char* text = R"(object Form: TComponent
  object Other: TRlBand
  end
  object Rl: TRlReport
    DataSet = Other
  end
end
)";
    TComponent form(nullptr);
    // Other exists and stands before the report, so the name itself can be found; it is a band,
    // though, and the reader must raise rather than leave the report without data.
    EXPECT_THROW(ReadForm(&form, text), Exception);
}

TEST(ReportForms, FreedDataSetIsDropped)
{
    TReportBuilder b;
    // Created under the builder's root but deleted by hand below, while the report and the text
    // still point to it.
    auto* ds = new TRlMemoryDataSet(&b.Root());
    b.Report().SetDataSet(ds);
    auto* text = new TRlDBText(&b.Root());
    text->SetDataSet(ds);
    delete ds;
    // Both users must have been told of the deletion. A pointer left behind would lead to freed
    // memory at the next use.
    EXPECT_EQ(b.Report().DataSet(), nullptr);
    EXPECT_EQ(text->DataSet(), nullptr);
}
