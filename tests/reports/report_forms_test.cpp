// The two report forms as they load: the product sheet's settings, bands, printables and
// export components, the letterhead's bands and rules, the save list both previews offer,
// and what an empty catalogue (or none) prints.
#include "answering_dialogs.h"
#include "sheet_fixture.h"

#include "base/errors.h"
#include "base/messages.h"
#include "graphics/metafile.h"
#include "report/band.h"
#include "report/exportfilter.h"
#include "report/printables.h"
#include "report/printer.h"
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"
#include "ui/app/application.h"
#include "ui/services/dialogs.h"
#include "ui/preview.h"
#include "xpctrls/xpctrls.h"
#include "xpexport/filters_component.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

namespace {

// Copies every record of type T out of the page, keeping the order in which they were recorded.
// std::get_if gives null for a record of another kind, so those are skipped, and a page without
// any T gives an empty vector. The tests rely on the order when they index the result, as with
// lines[0] for the upper rule.
template <typename T>
std::vector<T> RecordsOf(const TMetafile& page)
{
    std::vector<T> out;
    for (const auto& r : page.Records())
        if (auto* x = std::get_if<T>(&r))
            out.push_back(*x);
    return out;
}

// The texts of a page in recording order, turned from the report's ANSI bytes into UTF-8. Without
// the conversion an accented text such as "Descrição:" would not equal the UTF-8 literal in this
// source.
std::vector<std::string> TextsOf(const TMetafile& page)
{
    std::vector<std::string> out;
    for (const auto& t : RecordsOf<TMetaText>(page))
        out.push_back(AnsiToUtf8(t.Text));
    return out;
}

// Matches a whole text, not a part of one: a caption printed with anything before or after it does
// not count as found.
bool Contains(const std::vector<std::string>& texts, const std::string& s)
{
    return std::find(texts.begin(), texts.end(), s) != texts.end();
}

// The order is part of the expectation, since the tests compare whole vectors. A filter that is
// added, renamed or moved has to be changed here too.
const std::vector<std::string> kSaveList = {
    "Relato file", "HTML Document", "Adobe Acrobat Document", "Rich Text Format", "GIF Image File",
    "JPEG Image File", "Bitmap File", "Enhanced Metafile", "Windows Metafile", "Text file", "Comma Separated"};

// Reduces a dialog filter to its descriptions by cutting each at the first " (". An entry such as
// "Text file (*.TXT)" becomes "Text file". Where there is no parenthesis, find returns npos and
// substr keeps the whole description.
std::vector<std::string> Descriptions(const AnsiString& filter)
{
    std::vector<std::string> out;
    for (const TFilterEntry& e : ParseDialogFilter(filter)) {
        const std::string d = e.Description;
        out.push_back(d.substr(0, d.find(" (")));
    }
    return out;
}

// Closes every preview window shortly after it has opened, counting its pages.
class PreviewCloser {
public:
    // The vector is held by reference, so it must be declared before the closer and outlive it.
    // Arming in the constructor means that the closer is made just ahead of the Preview() call it
    // has to end.
    explicit PreviewCloser(std::vector<int>& pages) : pages_(pages) { Arm(); }
    void Arm()
    {
        // The callback runs from the event loop, 10 ms after arming, and so needs the loop that
        // the preview runs. If no window is up yet it arms again; once it has closed one it stops.
        // It captures this, so the closer must stay alive until that has happened. One closer
        // therefore serves one preview.
        QTimer::singleShot(10, [this] {
            bool closed = false;
            for (TRlPreviewWindow* p : TRlPreviewWindow::ShownWindows()) {
                // The page count is taken before Close(), while the window is still open.
                pages_.push_back(p->PageCount());
                p->Close();
                closed = true;
            }
            if (!closed)
                Arm();
        });
    }

private:
    std::vector<int>& pages_;
};

class ReportFormsTest : public ::testing::Test {
protected:
    // Runs once for the suite, ahead of its first test, so that the application object and the
    // report windows are in place before a form is created or a preview opened.
    static void SetUpTestSuite()
    {
        Application();
        InstallRelatoWindows();
    }
};

}  // namespace

// Reads the settings of a form created without a catalogue, before anything is prepared. The null
// DataSet and the set PrintIfEmpty belong together: they are why the later tests get one page, not
// none, from an empty sheet.
TEST_F(ReportFormsTest, SheetReportHoldsItsStoredSettings)
{
    sheets::Forms forms(nullptr);
    TRlReport& r = *forms.sheet->RlFichaProd;
    EXPECT_EQ(r.ReportTitle(), "Ficha de Produto");
    EXPECT_EQ(r.DataSet(), nullptr);
    EXPECT_TRUE(r.Options() == (TRlReportOptions{TRlReportOption::FirstPageHeader, TRlReportOption::LastPageFooter}));
    EXPECT_TRUE(r.PrintIfEmpty());
    EXPECT_EQ(r.Page().PaperSize(), fpA4);
    EXPECT_EQ(r.Page().Orientation(), poPortrait);
    EXPECT_EQ(r.Page().Columns(), 1);
    EXPECT_DOUBLE_EQ(double(r.Page().ColumnSpace()), 0);
    EXPECT_DOUBLE_EQ(double(r.Page().PageWidth()), 210);
    EXPECT_DOUBLE_EQ(double(r.Page().PageHeight()), 297);
    // The margins are long double and are narrowed to double for the comparison. At 12.7 mm, half
    // an inch, they leave 297 - 25.4 = 271.6 mm of the page's height for the bands.
    for (long double m : {r.Page().LeftMargin(), r.Page().TopMargin(), r.Page().RightMargin(), r.Page().BottomMargin()})
        EXPECT_DOUBLE_EQ(double(m), 12.7);
    EXPECT_EQ(r.Font().Name(), "Arial");
    EXPECT_EQ(r.Font().Size(), 10);
    EXPECT_EQ(r.Font().Color(), clWindowText);
    EXPECT_TRUE(r.Font().Style().Empty());
    EXPECT_EQ(r.Font().Charset(), DEFAULT_CHARSET);
    EXPECT_FALSE(r.Frame().DrawsAnySide());
    EXPECT_EQ(r.Frame().Color(), clBlack);
    EXPECT_EQ(r.PrinterSettings().Copies(), 1);
    EXPECT_EQ(r.PrinterSettings().Duplex(), dpNone);
    EXPECT_EQ(r.PrinterSettings().FirstPage(), 0);
    EXPECT_EQ(r.PrinterSettings().LastPage(), 0);
    EXPECT_EQ(r.PrinterSettings().OutputBin(), obFirst);
    EXPECT_EQ(r.Units(), ruInches);
    EXPECT_EQ(r.Zoom(), 100);
    EXPECT_TRUE(r.SnapToGrid());
}

// Checks the bands by index, so a band that changes place fails even if its own settings are
// right. The table gives heights in millimetres, while the report's sizes are in tenths of a
// millimetre.
TEST_F(ReportFormsTest, BothReportsHaveTheirBandsInPrintingOrder)
{
    sheets::Forms forms(nullptr);
    struct Band {
        const char* name;
        TRlBandType type;
        double heightMM;
        bool top, bottom;
        TColor frameColor;
    };
    // The heights of each report fit one page between the margins, 271.6 mm: the sheet's add up to
    // 10.85 + 222.25 + 38.10 = 271.20 mm, the letterhead's to 10.32 + 240.77 + 17.73 = 268.82 mm.
    // Raising a band of the sheet by more than 0.4 mm would exceed that height.
    const std::vector<std::pair<TRlReport*, std::vector<Band>>> reports = {
        {forms.sheet->RlFichaProd,
         {{"PageHeaderBand1", rbPageHeader, 10.85, false, false, clBlack},
          {"DetailBand1", rbDetail, 222.25, false, false, clBlack},
          {"RodapeEmpresa", rbPageFooter, 38.10, false, false, clBlack}}},
        {forms.letterhead->RlTimbrado,
         {{"TitleBand1", rbTitle, 10.32, false, true, TRptTimbrado::kRuleColor},
          {"DetailBand1", rbDetail, 240.77, false, false, clBlack},
          {"RlBand1", rbPageFooter, 17.73, true, false, TRptTimbrado::kRuleColor}}}};
    for (const auto& [report, bands] : reports) {
        // Has to stop the test on a mismatch, because the loop below indexes the expected bands by
        // the report's own count.
        ASSERT_EQ(report->BandCount(), int(bands.size())) << report->Name();
        for (int i = 0; i < report->BandCount(); ++i) {
            TRlCustomBand* b = report->Bands(i);
            const Band& want = bands[size_t(i)];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(b->Name(), want.name);
            EXPECT_EQ(b->BandType(), want.type);
            // Millimetres to tenths: the sheet's header is 10.85 in the table and 108.5 in the
            // band. The tolerance only absorbs the floating-point error of that multiplication.
            EXPECT_NEAR(double(b->Size().Height), want.heightMM * 10, 1e-9);
            EXPECT_NEAR(double(b->StoredWidth()), 1846.8, 1e-9);
            EXPECT_EQ(b->Color(), clWhite);
            EXPECT_FALSE(b->AlignToBottom() || b->ForceNewColumn() || b->ForceNewPage());
            EXPECT_EQ(b->Frame().DrawTop(), want.top);
            EXPECT_EQ(b->Frame().DrawBottom(), want.bottom);
            EXPECT_FALSE(b->Frame().DrawLeft() || b->Frame().DrawRight());
            // Colour, width and style are compared only where a side is drawn. The clBlack in the
            // rows without a top or bottom line is therefore a filler that is not tested.
            if (want.top || want.bottom) {
                EXPECT_EQ(b->Frame().Color(), want.frameColor);
                EXPECT_EQ(b->Frame().Width(), 1);
                EXPECT_EQ(b->Frame().Style(), psSolid);
            }
        }
    }
    EXPECT_EQ(forms.letterhead->RlTimbrado->ReportTitle(), "");
}

// Looks up a choice of the sheet's labels and data texts by name and compares each with its row,
// then checks the detail band's captions as a whole, the photo and the footer's rectangle.
// Positions are relative to the band, in millimetres in the table and in tenths in the component.
TEST_F(ReportFormsTest, SheetPrintablesStandWhereTheFormPutsThem)
{
    sheets::Forms forms(nullptr);
    struct Case {
        const char* band;
        const char* name;
        const char* cls;
        const char* content;  // caption, or field of a data text
        int points;
        TFontStyles style;
        TAlignment align;
        bool autoSize;
        double left, top, width, height;  // mm
    } cases[] = {
        {"PageHeaderBand1", "RlLabel1", "TRlLabel", "Ficha de Produto", 20, {fsBold, fsUnderline}, taLeftJustify, true, 62.18, 2.65, 60.06, 8.73},
        {"PageHeaderBand1", "RlDBText2", "TRlDBText", "Referencia", 8, {}, taRightJustify, true, 169.86, 0.53, 14.29, 4.50},
        {"DetailBand1", "RlLabel2", "TRlLabel", "Descrição:", 13, {fsBold}, taLeftJustify, true, 6.35, 4.76, 22.49, 6.09},
        {"DetailBand1", "RlLabel4", "TRlLabel", "Código de barra:", 13, {fsBold}, taLeftJustify, true, 6.09, 25.14, 35.45, 6.09},
        {"DetailBand1", "RlLabel10", "TRlLabel", "Larg./Prof./Alt. (produto):", 13, {fsBold}, taLeftJustify, true, 6.09, 36.51, 53.45, 6.09},
        {"DetailBand1", "RlLabel16", "TRlLabel", "Custo fornecedor por cx. master:", 13, {fsBold}, taLeftJustify, true, 6.09, 63.76, 69.85, 6.09},
        {"DetailBand1", "RlLabel17", "TRlLabel", "IPI:", 13, {fsBold}, taLeftJustify, true, 6.09, 69.06, 6.88, 6.09},
        {"DetailBand1", "RlLabel22", "TRlLabel", "Observações:", 13, {fsBold}, taLeftJustify, true, 6.09, 95.25, 29.10, 6.09},
        {"RodapeEmpresa", "RlLabel21", "TRlLabel", "Representante", 10, {fsBold}, taLeftJustify, true, 0.79, 0.26, 24.61, 4.50},
        {"RodapeEmpresa", "RlDBText5", "TRlDBText", "CNPJ", 9, {}, taLeftJustify, false, 152.66, 25.66, 32.01, 4.23},
        {"RodapeEmpresa", "RlDBText22", "TRlDBText", "IE", 9, {}, taLeftJustify, false, 152.66, 29.37, 32.01, 4.23},
        {"RodapeEmpresa", "RlLabel28", "TRlLabel", "by mercalis.example", 10, {fsItalic}, taLeftJustify, true, 158.75, 33.34, 24.87, 4.50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing component and one that is not a label of some kind both end up as null here,
        // so the assertion below covers the two cases before the pointer is used.
        auto* p = dynamic_cast<TRlCustomLabel*>(forms.sheet->FindComponent(c.name));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ClassName(), c.cls);
        ASSERT_NE(p->Parent(), nullptr);
        EXPECT_EQ(p->Parent()->Name(), c.band);
        // The content column has two meanings: a plain label is compared by its caption, a data
        // text by the field it is bound to. Only the caption is converted to UTF-8, because the
        // field names in the table are plain ASCII.
        if (auto* label = dynamic_cast<TRlLabel*>(p))
            EXPECT_EQ(AnsiToUtf8(label->Caption()), c.content);
        else
            EXPECT_EQ(dynamic_cast<TRlDBText*>(p)->DataField(), c.content);
        EXPECT_EQ(p->Font().Name(), "Arial");
        EXPECT_EQ(p->Font().Color(), clWindowText);
        EXPECT_EQ(p->Font().Size(), c.points);
        EXPECT_TRUE(p->Font().Style() == c.style);
        EXPECT_EQ(p->Alignment(), c.align);
        EXPECT_EQ(p->AutoSize(), c.autoSize);
        EXPECT_TRUE(p->WordWrap());
        EXPECT_FALSE(p->AutoStretch());
        EXPECT_FALSE(p->AlignToBand());
        EXPECT_EQ(p->Color(), clWhite);
        // Of the rows in the table only RlLabel21 is expected to be transparent. The std::string
        // makes the comparison one of text; two const char pointers would be compared by address.
        EXPECT_EQ(p->Transparent(), std::string(c.name) == "RlLabel21");
        EXPECT_NEAR(double(p->Size().Left), c.left * 10, 1e-9);
        EXPECT_NEAR(double(p->Size().Top), c.top * 10, 1e-9);
        EXPECT_NEAR(double(p->Size().Width), c.width * 10, 1e-9);
        EXPECT_NEAR(double(p->Size().Height), c.height * 10, 1e-9);
    }

    // The fifteen captions of the detail band, in the form's order.
    TRlCustomBand* detail = forms.sheet->DetailBand1;
    std::vector<std::string> captions;
    // Data texts and the photo fail the cast and are passed over, so the list holds captions only.
    // Unlike the table above, this comparison also notices a caption that was added or left out.
    for (int i = 0; i < detail->PrintableCount(); ++i)
        if (auto* label = dynamic_cast<TRlLabel*>(detail->Printables(i)))
            captions.push_back(AnsiToUtf8(label->Caption()));
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Descrição:", "Referência:", "Código de barra:", "Conteúdo:",
                            "Larg./Prof./Alt. (produto):", "Quantidade por caixa master:", "Peso (caixa master):",
                            "Larg./Prof./Alt. (caixa master):", "Custo fornecedor por unidade:",
                            "Custo fornecedor por cx. master:", "IPI:", "Proveniência:", "Marca:",
                            "Cores disponíveis:", "Observações:"}));

    // The box ends inside its band: 1050.4 + 1129.8 = 2180.2 of the detail band's 2222.5 tenths in
    // height, and 21.2 + 1809.7 = 1830.9 of 1846.8 in width. Center without Stretch means a small
    // picture keeps its size and stands in the middle of the box, which the export tests measure.
    TXpDBImage& photo = *forms.sheet->XpDBImage1;
    EXPECT_EQ(photo.Parent(), detail);
    EXPECT_EQ(photo.DataField(), "Foto");
    EXPECT_TRUE(photo.Center());
    EXPECT_FALSE(photo.Stretch());
    EXPECT_EQ(photo.Frame().Width(), 0);
    EXPECT_NEAR(double(photo.Size().Left), 21.2, 1e-9);
    EXPECT_NEAR(double(photo.Size().Top), 1050.4, 1e-9);
    EXPECT_NEAR(double(photo.Size().Width), 1809.7, 1e-9);
    EXPECT_NEAR(double(photo.Size().Height), 1129.8, 1e-9);

    // The rectangle spans the footer almost exactly: 2.6 + 1844.1 = 1846.7 of the band's 1846.8
    // tenths. It is the single rectangle that the empty sheet's page is later expected to hold.
    auto* shape = dynamic_cast<TRlShape*>(forms.sheet->FindComponent("RlShape1"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Parent(), forms.sheet->RodapeEmpresa);
    EXPECT_EQ(shape->Shape(), rlsRectangle);
    EXPECT_EQ(shape->Pen().Color(), clBlack);
    EXPECT_EQ(shape->Pen().Width(), 1);
    EXPECT_EQ(shape->Pen().Style(), psSolid);
    EXPECT_EQ(shape->Brush().Color(), clWhite);
    EXPECT_EQ(shape->Brush().Style(), bsSolid);
    EXPECT_NEAR(double(shape->Size().Left), 2.6, 1e-9);
    EXPECT_NEAR(double(shape->Size().Width), 1844.1, 1e-9);
    EXPECT_NEAR(double(shape->Size().Height), 206.4, 1e-9);
}

// The export settings and the CSV separator are global, not members of the form, so creating a
// form changes them for the whole program. The test checks the separator by creating a second
// form, and then the settings that are left in place.
TEST_F(ReportFormsTest, CreatingTheSheetAppliesTheExportSettings)
{
    sheets::Forms forms(nullptr);
    // Sets a value that differs from the stored one, so that the ',' found below can only come
    // from loading the second form.
    CSVSeparator = ';';
    // A second sheet form, as a later start would create, loads the stored separator.
    {
        // Owns the second form and destroys it at the end of the block.
        TComponent other(nullptr);
        TRptFichaProd* second = nullptr;
        Application().CreateForm(second, &other);
        EXPECT_EQ(CSVSeparator, ',');
    }
    // Creating and freeing the second form touches the global pointer, so it is pointed back at
    // the form that is still alive.
    RptFichaProd = forms.sheet;

    const TXpExportSettings& s = ExportSettings();
    EXPECT_EQ(s.HTML()->Author(), AnsiString("Kalvenor - ") + kXpWebAddress);
    EXPECT_EQ(s.HTML()->Creator(), "Velmara");
    EXPECT_EQ(s.HTML()->JPEGQuality(), 70);
    EXPECT_EQ(s.PDF()->Author(), "Velmara");
    EXPECT_EQ(s.PDF()->Creator(), AnsiString("Kalvenor (") + kXpWebAddress + ")");
    EXPECT_EQ(s.PDF()->JPEGQuality(), 70);
    EXPECT_EQ(s.PDF()->Keywords(), "velmara, produtos, impot, export");
    EXPECT_EQ(s.PDF()->ImagePixelFormat(), pf16bit);
    EXPECT_EQ(s.RTF()->JPEGQuality(), 70);
    EXPECT_EQ(s.JPEG()->Quality(), 70);
    EXPECT_TRUE(s.VisibleFilters() == kAllXpFilters);
    // What the table leaves alone keeps its default.
    EXPECT_EQ(s.RTF()->Author(), "");
    EXPECT_EQ(s.HTML()->ExportImageFormat(), ifJPG);
    EXPECT_TRUE(s.JPEG()->ProgressiveEncoding());
    EXPECT_FALSE(s.OnMakeRepFileName.Assigned());
}

TEST_F(ReportFormsTest, TheCreditLineNamesTheProjectsDomain)
{
    struct Case {
        const char* address;
        const char* domain;
    } cases[] = {
        {"https://mercalis.example", "mercalis.example"},
        {"http://www.mercalis.example/xpfilters/", "mercalis.example"},
        {"mercalis.example", "mercalis.example"},
        {"https://WWW.x.example?q=1", "x.example"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebDomain(c.address), c.domain) << c.address;
    sheets::Forms forms(nullptr);
    // The caption follows kXpWebAddress. Changing that address also changes the "by
    // mercalis.example" that other tests look for as a literal.
    EXPECT_EQ(forms.sheet->RlLabel28->Caption(), "by " + WebDomain(kXpWebAddress));
}

// Compares the list twice: as the shared filter text, and as each preview window really passes it
// to the dialog service.
TEST_F(ReportFormsTest, BothPreviewsOfferTheElevenSaveChoicesInOrder)
{
    sheets::Forms forms(nullptr);
    EXPECT_EQ(Descriptions(SaveDialogFilterText()), kSaveList);
    TAnsweringDialogs dialogs;
    dialogs.answer = false;  // cancelled: nothing is written
    // The service is a plain pointer to a local object, so the previous one is kept and put back
    // before dialogs goes out of scope.
    IDialogService* previous = SetDialogService(&dialogs);
    for (TRlReport* report : {forms.sheet->RlFichaProd, forms.letterhead->RlTimbrado}) {
        // Pages are prepared first because the window is built directly here, without going
        // through Preview().
        report->Prepare();
        TRlPreviewWindow window(report);
        window.Save();
    }
    SetDialogService(previous);
    // One request for each of the two reports. The check waits until the service is restored, so
    // that a failing assertion cannot leave the global pointing at a dead object.
    ASSERT_EQ(dialogs.saves.size(), 2u);
    for (const TFileDialogRequest& request : dialogs.saves)
        EXPECT_EQ(Descriptions(request.Filter), kSaveList);
}

// The filter library is global, and its size depends on the forms being alive: 10 entries with
// them and 8 without, the two fewer being text and CSV. The global form pointers must become null
// at the same time, or later code would reach freed forms.
TEST_F(ReportFormsTest, FreeingTheFormsTakesTheTextAndCsvEntriesAway)
{
    {
        sheets::Forms forms(nullptr);
        EXPECT_EQ(ExportFilterLibrary().Count(), 10);
        EXPECT_EQ(RptFichaProd, forms.sheet);
        EXPECT_EQ(RptTimbrado, forms.letterhead);
    }
    EXPECT_EQ(RptFichaProd, nullptr);
    EXPECT_EQ(RptTimbrado, nullptr);
    EXPECT_EQ(ExportFilterLibrary().Count(), 8);
}

// Covers two ways of having no product: no catalogue attached, and one attached that holds no
// records. Both must give the same single page of fixed captions.
TEST_F(ReportFormsTest, EmptySheetPrintsOnePageAlsoWhenPreviewedTwice)
{
    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "empty catalogue" : "no catalogue");
        sheets::Catalogue cat;
        sheets::Forms forms(withStore ? &cat.Store() : nullptr);
        std::vector<int> pages;
        // The second round shows that a report can be prepared and previewed again without its
        // pages adding up.
        for (int i = 0; i < 2; ++i) {
            // A fresh closer for each round, since one stops arming itself after it has closed a
            // window.
            PreviewCloser closer(pages);
            forms.sheet->RlFichaProd->Preview();
        }
        // Each closer adds one number for each window it finds. {1, 1} thus says both that each
        // preview had one page and that no window of the first round was still shown in the
        // second.
        EXPECT_EQ(pages, (std::vector<int>{1, 1}));

        // Pages are numbered from 1. The printer still holds them after the preview window has
        // closed.
        const TMetafile& page = *forms.sheet->RlFichaProd->Printer()->PageMetafile(1);
        const auto texts = TextsOf(page);
        for (const char* s : {"Ficha de Produto", "Descrição:", "Observações:", "Representante", "by mercalis.example"})
            EXPECT_TRUE(Contains(texts, s)) << s;
        EXPECT_TRUE(RecordsOf<TMetaPicture>(page).empty());
        // The frame of the footer and nothing else drawn with a pen.
        EXPECT_EQ(RecordsOf<TMetaRectangle>(page).size(), 1u);
    }
}

// The footer's data comes from the company record and not from the products, so it must print even
// when there is no product to make a sheet of. The address is expected as one text, joined from
// its parts.
TEST_F(ReportFormsTest, EmptyCatalogueStillShowsTheCompanyInTheFooter)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    sheets::Forms forms(&cat.Store());
    forms.sheet->RlFichaProd->Prepare();
    ASSERT_EQ(forms.sheet->RlFichaProd->Printer()->PageCount(), 1);
    const auto texts = TextsOf(*forms.sheet->RlFichaProd->Printer()->PageMetafile(1));
    for (const char* s : {"Olaria São João Ltda.", "11.222.333/0001-81", "123.456.789.110",
                          "Rua do Barro, 12 - Centro - Cunha/SP - CEP 12530-000"})
        EXPECT_TRUE(Contains(texts, s)) << s;
}

// Without a company record the letterhead has nothing to write: its captions, such as "Tel.:", are
// expected only together with their values. What remains are the bottom side of the title band and
// the top side of the footer.
TEST_F(ReportFormsTest, LetterheadWithoutCatalogueHoldsTheTwoRulesOnly)
{
    sheets::Forms forms(nullptr);
    std::vector<int> pages;
    for (int i = 0; i < 2; ++i) {
        PreviewCloser closer(pages);
        forms.letterhead->RlTimbrado->Preview();
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 1}));
    const TMetafile& page = *forms.letterhead->RlTimbrado->Printer()->PageMetafile(1);
    EXPECT_TRUE(RecordsOf<TMetaText>(page).empty());
    const auto lines = RecordsOf<TMetaLine>(page);
    // Exactly two lines, checked before they are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    for (const TMetaLine& l : lines) {
        EXPECT_EQ(l.Pen.Color, TRptTimbrado::kRuleColor);
        EXPECT_EQ(l.From.Y, l.To.Y);  // horizontal
    }
    // Upper rule on the title band's bottom edge, 23.02 mm from the paper's top; lower on
    // the footer's top edge, 297 - 12.7 - 17.73 mm.
    EXPECT_EQ(lines[0].From.Y, 86);
    // The expected pixels fit 96 to the inch. The lower rule is at 266.57 mm, which is 1007.5
    // pixels and rounds to 1008. The upper one is at 23.02 mm, or 87 pixels, and is drawn on the
    // last row inside the band, 86.
    EXPECT_EQ(lines[1].From.Y, 1008);
}

TEST_F(ReportFormsTest, LetterheadPrintsTheCompanyRecord)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    sheets::Forms forms(&cat.Store());
    TRlReport& r = *forms.letterhead->RlTimbrado;
    r.Prepare();
    ASSERT_EQ(r.Printer()->PageCount(), 1);
    const TMetafile& page = *r.Printer()->PageMetafile(1);
    const auto texts = TextsOf(page);
    // Compares all the texts of the page with their order, so a stray or empty text would fail as
    // well.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Olaria São João Ltda.", "Rua do Barro, 12 - Centro - Cunha/SP - CEP 12530-000",
                         "Tel.: (12) 3111-2222", "E-mail: contato@olaria.example - www.olaria.example",
                         "CNPJ/CGC: 11.222.333/0001-81 - Insc. Est.: 123.456.789.110"}));
    // The name stands in the title band, above the upper rule; the rest below the lower.
    const auto records = RecordsOf<TMetaText>(page);
    // Y grows downwards: less than 86 is above the upper rule, more than 1008 below the lower one.
    EXPECT_LT(records[0].Origin.Y, 86);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_GT(records[i].Origin.Y, 1008);
    EXPECT_EQ(RecordsOf<TMetaLine>(page).size(), 2u);
}

TEST_F(ReportFormsTest, LongValuesWrapInsideTheirColumnAboveThePhoto)
{
    sheets::Catalogue cat;
    // The same text serves as description and as remarks, so one search can recognise the wrapped
    // pieces of both.
    const std::string longText =
        "Conjunto de xícaras de porcelana com pires e colheres, decorado à mão com motivos florais "
        "azuis, acompanha estojo de presente forrado";
    cat.Add({"R-1", longText, "1"}, {{"Obs", longText}});
    sheets::Forms forms(&cat.Store());
    TRlReport& r = *forms.sheet->RlFichaProd;
    r.Prepare();
    ASSERT_EQ(r.Printer()->PageCount(), 1);
    const TRlPrinter& printer = *r.Printer();
    // The value column starts at 81 mm from the band's left edge, on the left margin.
    const int columnLeft = printer.PrinterPixelX(127 + 810);
    // The printer's conversions take tenths of a millimetre from the paper's edge: 127 for the
    // margin, 108.5 for the page header band and 1050.4 for the photo inside the detail band,
    // 1285.9 together or 128.59 mm.
    const int photoTop = printer.PrinterPixelY(127 + 108.5L + 1050.4L);
    std::vector<TMetaText> pieces;
    // A printed text counts as a piece if it occurs in the long text. The length condition is
    // needed because an empty text is found in any string, and a short one could occur in it by
    // chance.
    for (const TMetaText& t : RecordsOf<TMetaText>(*printer.PageMetafile(1)))
        if (longText.find(AnsiToUtf8(t.Text)) != std::string::npos && t.Text.size() > 10)
            pieces.push_back(t);
    // Two lines for the description and two for the remarks, each inside the column.
    ASSERT_EQ(pieces.size(), 5u);
    for (const TMetaText& t : pieces) {
        EXPECT_GE(t.Origin.X, columnLeft - 1);
        EXPECT_TRUE(t.Clipped);
        // 127 + 1846.8 is the right edge of the band. The clip keeps even a line that was measured
        // too narrow from running past it.
        EXPECT_LE(t.Clip.Right, printer.PrinterPixelX(127 + 1846.8L));
        EXPECT_LT(t.Origin.Y, photoTop);
    }
    EXPECT_LT(pieces[0].Origin.Y, pieces[1].Origin.Y);
    // The description breaks into three pieces, so its last one has index 2; the remaining two of
    // the five are the remarks.
    EXPECT_EQ(AnsiToUtf8(pieces[2].Text), "acompanha estojo de presente forrado");
    // The description's last line ends above the reference's row.
    const int referenceTop = printer.PrinterPixelY(127 + 108.5L + 190.5L);
    // A font height given in pixels is negative, so subtracting it moves down from the top of the
    // text to its lower edge. That edge may touch the reference's row, at 127 + 108.5 + 190.5 =
    // 426 tenths, but not pass it.
    EXPECT_LE(pieces[2].Origin.Y - pieces[2].Font.Height, referenceTop);
}
