// A whole report saved as PDF through the report engine: the engine's export pass, the
// data-bound picture printable handing its photo over, and the file read back by qpdf
// and pdftotext.
#include "pdf_pass.h"

#include "base/streams.h"
#include "report/dataset.h"
#include "xpctrls/xpctrls.h"

using namespace pdftest;

namespace {

std::string BitmapFileBytes(int w, int h, TColor c)
{
    auto bmp = Checkers(w, h, c);
    TMemoryStream ms;
    bmp->SaveToStream(ms);
    return std::string(ms.View());
}

}  // namespace

class PdfReport : public PdfPass {};

TEST_F(PdfReport, ProductSheetsThroughTheEngine)
{
    TRlMemoryDataSet data({"Referencia", "Descricao", "Foto"});
    const TColor colours[] = {clRed, clGreen, clBlue};
    for (int i = 0; i < 3; ++i)
        data.AppendRecord({"REF-" + std::to_string(i + 1), "Caf\xE9 com a\xE7\xFA" "car (" + std::to_string(i + 1) + ")",
                           BitmapFileBytes(64, 48, colours[i])});
    report.SetDataSet(&data);
    report.SetReportTitle("Fichas");
    report.SetShowProgress(false);

    TRlBand& detail = NewBand();
    detail.SetBandType(rbDetail);
    detail.SetHeight(2500);
    detail.SetForceNewPage(true);
    auto& ref = NewPrintable<TRlDBText>(detail, 100, 100, 800, 60);
    ref.SetDataField("Referencia");
    ref.Font().SetName("Arial");
    ref.Font().SetSize(12);
    auto& desc = NewPrintable<TRlDBText>(detail, 100, 200, 1500, 60);
    desc.SetDataField("Descricao");
    desc.SetAlignment(taRightJustify);
    auto& photo = NewPrintable<TXpDBImage>(detail, 100, 400, 800, 600);
    photo.SetDataField("Foto");
    photo.SetStretch(true);

    const std::string path = Path("sheets.pdf");
    ExportReport(report, XpPDFFilterClass(), path);

    const std::string bytes = ReadBytes(path);
    const TPdfStructure s = ParsePdf(bytes);
    ExpectConsistent(s);
    EXPECT_NE(bytes.find("/Count 3\r\n"), std::string::npos);
    // A data-bound photo is stored for every sheet.
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 3);
    EXPECT_NE(bytes.find("/Title (Fichas)"), std::string::npos);
    EXPECT_TRUE(QpdfAccepts(path));
    const std::string text = PdfToText(path);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(text.find("REF-" + std::to_string(i)), std::string::npos) << text;
        EXPECT_NE(text.find("Café com açúcar (" + std::to_string(i) + ")"), std::string::npos) << text;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PdfReport, RichTextBecomesAPictureWithoutTheFrameOfItsPrintable)
{
    report.SetShowProgress(false);
    TRlBand& title = NewBand();
    title.SetBandType(rbTitle);
    title.SetHeight(600);
    auto& rich = NewPrintable<TXpCustomRichText>(title, 100, 100, 1200, 300);
    rich.SetText("Rich text for the sheet");
    rich.Frame().SetDrawAll(true);
    const std::string path = Path("rich.pdf");
    ExportReport(report, XpPDFFilterClass(), path);
    const std::string bytes = ReadBytes(path);
    ExpectConsistent(ParsePdf(bytes));
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 1);
    const std::string placement = "/Img0 Do\r\nQ";
    const auto placed = bytes.find(placement);
    ASSERT_NE(placed, std::string::npos);
    EXPECT_NE(bytes.substr(placed + placement.size(), 6), "\r\n1 w\r") << "a frame follows the rich text";
    EXPECT_TRUE(QpdfAccepts(path));
}
