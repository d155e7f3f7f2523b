// A rich-text printable too long for one page, exported through the report engine by the
// three document writers: each page carries one picture of what printed there, as large
// as the printable grew on that page, and every file stays sound for its reader.
#include "export_pass.h"
#include "pdf_pass.h"
#include "rtf_document_probe.h"

#include "xpctrls/xpctrls.h"
#include "xpexport/settings.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Lays out one report whose only detail band holds 150 lines of text, then sends it through a
// different writer class in each test. ExportReport prints the report, so the tests read Pages()
// and OwnHeightPixels() from its printer afterwards and use them as the yardstick for the finished
// file. No page count is fixed here: it follows from how the text breaks, and the tests need only
// two pages or more.
class RichTextPages : public pdftest::PdfPass {
protected:
    void SetUp() override
    {
        PdfPass::SetUp();
        report.SetShowProgress(false);
        report.SetReportTitle("Texto longo");
        TRlBand& detail = NewBand();
        detail.SetBandType(rbDetail);
        detail.SetHeight(300);
        rich = &NewPrintable<TXpCustomRichText>(detail, 100, 20, 1200, 200);
        AnsiString text;
        for (int i = 0; i < 150; ++i)
            text += "Linha " + IntToStr(i) + " de um texto longo que continua.\r\n";
        rich->SetText(text);
        // Lets the printable outgrow its 200 units, which the 150 lines need in order to run over
        // a page end.
        rich->SetAutoStretch(true);
    }
    int Pages() { return report.Printer()->PageCount(); }
    // The printable's own height in source printer pixels: the picture of every page but
    // the last is taller, since the band grew for it.
    int OwnHeightPixels() { return report.Printer()->SizeY(200); }

    TXpCustomRichText* rich = nullptr;
};

}  // namespace

TEST_F(RichTextPages, PdfHasOneGrownPictureOnEveryPage)
{
    const std::string path = Path("rich.pdf");
    ExportReport(report, XpPDFFilterClass(), path);
    // On a single page the growth check below would never run, as it leaves out the last page.
    ASSERT_GE(Pages(), 2);
    const std::string bytes = pdftest::ReadBytes(path);
    pdftest::ExpectConsistent(pdftest::ParsePdf(bytes));
    ASSERT_TRUE(pdftest::QpdfAccepts(path));
    // The line end belongs to the search, so that a count of 2 is not found inside 20.
    EXPECT_NE(bytes.find("/Count " + std::to_string(Pages()) + "\r\n"), std::string::npos);
    // Rich text is stored anew on every page.
    EXPECT_EQ(pdftest::Count(bytes, "/Subtype /Image"), Pages());
    const testfiles::TProgramRun list = pdftest::RunProgram("pdfimages", {"-list", QString::fromStdString(path)});
    // The groups are page, width and height. Multiline mode lets ^ match at each row, and the
    // header rows of the listing do not fit the pattern.
    const QRegularExpression row(R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s)", QRegularExpression::MultilineOption);
    int seen = 0;
    for (auto it = row.globalMatch(QString::fromStdString(list.output)); it.hasNext();) {
        const auto m = it.next();
        ++seen;
        // Row n must belong to page n: a second picture on page 1 would give 1 where seen is
        // already 2.
        EXPECT_EQ(m.captured(1).toInt(), seen) << "one picture on each page in turn";
        if (seen < Pages())
            EXPECT_GT(m.captured(3).toInt(), OwnHeightPixels()) << "page " << seen << " grew the band";
    }
    EXPECT_EQ(seen, Pages()) << list.output;
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RichTextPages, HtmlPagesShowEachPictureAtItsOwnPixelSize)
{
    ExportReport(report, XpHTMLFilterClass(), Path("rich.htm"));
    ASSERT_GE(Pages(), 2);
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote.
    const QRegularExpression div(
        R"re(<DIV STYLE="position: absolute; top: \d+px; left: \d+px; width: (\d+)px; height: (\d+)px"><IMG SRC="([^"]+)")re");
    for (int page = 1; page <= Pages(); ++page) {
        SCOPED_TRACE(page);
        const std::string html = exporttest::ReadBytes(Path("rich" + IntToStrPadded(page, 4) + ".htm"));
        // This finds only the first picture of the page; the ImageCount check after the loop
        // catches any extra one.
        const auto m = div.match(QString::fromStdString(html));
        ASSERT_TRUE(m.hasMatch()) << html;
        const QImage img(QString::fromStdString(Path(m.captured(3).toStdString())));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(m.captured(1).toInt(), img.width());
        EXPECT_EQ(m.captured(2).toInt(), img.height());
        if (page < Pages())
            EXPECT_GT(img.height(), OwnHeightPixels());
    }
    EXPECT_EQ(ExportSettings().ImageCount, Pages());
}

TEST_F(RichTextPages, RtfHoldsOnePicturePerPageGroupAndStaysBalanced)
{
    ExportReport(report, XpRTFFilterClass(), Path("rich.rtf"));
    ASSERT_GE(Pages(), 2);
    const std::string doc = exporttest::ReadBytes(Path("rich.rtf"));
    const exporttest::TRtfReading r = exporttest::ReadRtf(doc);
    ASSERT_TRUE(r.balanced) << r.error;
    ASSERT_EQ(int(r.pictures.size()), Pages());
    for (size_t i = 0; i < r.pictures.size(); ++i) {
        QImage img;
        const std::string& jpeg = r.pictures[i];
        ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPG"));
        if (int(i) + 1 < Pages())
            EXPECT_GT(img.height(), OwnHeightPixels()) << "page " << i + 1;
    }
    // The two endings cannot match each other, so three pages must give two groups closed by a
    // page break and one closed without it.
    EXPECT_EQ(exporttest::Count(doc, "\\par\\pard\\page}\r\n"), Pages() - 1);
    EXPECT_EQ(exporttest::Count(doc, "\\par}\r\n"), 1);
}
