// A whole report saved as PDF through the report engine: the engine's export pass, the
// data-bound picture printable handing its photo over, and the file read back by qpdf
// and pdftotext.
#include "pdf_pass.h"

#include "base/streams.h"
#include "xpctrls/xpctrls.h"
#include "report/rl_dataset.h"

#include <QDir>

#include <functional>
#include <regex>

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

// ---- Picture objects made by background jobs ---------------------------------------------------

namespace {

// One sheet a record, each with its photo; photos repeat where the table says so.
class PdfPictureJobs : public PdfReport {
protected:
    void Sheets(int records, const std::function<int(int)>& photoOf)
    {
        data = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Referencia", "Foto"});
        for (int i = 0; i < records; ++i) {
            const int p = photoOf(i);
            // Sizes and colours vary, so no two photos give the same pixels.
            data->AppendRecord({"REF-" + std::to_string(i + 1),
                                BitmapFileBytes(40 + p % 7, 30 + p % 5, TColor(0x010203 * (p + 1)))});
        }
        report.SetDataSet(data.get());
        report.SetShowProgress(false);
        TRlBand& detail = NewBand();
        detail.SetBandType(rbDetail);
        detail.SetHeight(2500);
        detail.SetForceNewPage(true);
        auto& ref = NewPrintable<TRlDBText>(detail, 100, 100, 800, 60);
        ref.SetDataField("Referencia");
        auto& photo = NewPrintable<TXpDBImage>(detail, 100, 400, 800, 600);
        photo.SetDataField("Foto");
        photo.SetCenter(true);
    }
    std::string Export(const std::string& name, bool background)
    {
        const bool previous = SetPdfPicturesInBackground(background);
        ExportReport(report, XpPDFFilterClass(), Path(name));
        SetPdfPicturesInBackground(previous);
        return ReadBytes(Path(name));
    }
    // The data of every image object, in file order.
    static std::vector<std::string> ImageData(const std::string& bytes)
    {
        std::vector<std::string> found;
        static const std::regex image(R"(/Subtype /Image[^>]*/Length (\d+)\r\n>>\r\nstream\r\n)");
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), image); it != std::sregex_iterator(); ++it) {
            const auto from = std::size_t(it->position() + it->length());
            found.push_back(bytes.substr(from, std::size_t(std::stoll((*it)[1]))));
        }
        return found;
    }

    std::unique_ptr<TRlMemoryDataSet> data;
};

}  // namespace

// More pages than jobs may be in flight at once, in every picture encoding: the file is the
// one that encoding each picture in turn gives.
TEST_F(PdfPictureJobs, ManyPagesGiveTheFileOfPicturesMadeOneByOne)
{
    constexpr int kRecords = 90;
    Sheets(kRecords, [](int i) { return i; });
    for (const TXpImageFormat format : {ifJPG, ifGIF, ifBMP}) {
        Settings().SetExportImageFormat(format);
        const std::string inline_ = Export("inline.pdf", false);
        const std::string jobs = Export("jobs.pdf", true);
        EXPECT_EQ(jobs, inline_) << int(format);
        ExpectConsistent(ParsePdf(jobs));
        EXPECT_EQ(Count(jobs, "/Subtype /Image"), kRecords);
        EXPECT_TRUE(QpdfAccepts(Path("jobs.pdf")));
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Products sharing a photo, next to each other and far apart, get the same image data, also
// while one job waits for another that encodes the same pixels.
TEST_F(PdfPictureJobs, ARepeatedPhotoGivesTheSameDataOnEverySheet)
{
    const std::vector<int> photos = {0, 0, 0, 1, 2, 0, 3, 3, 4, 1, 5, 6, 7, 8, 9, 10, 0, 1};
    Sheets(int(photos.size()), [&](int i) { return photos[std::size_t(i)]; });
    const std::string jobs = Export("shared.pdf", true);
    EXPECT_EQ(jobs, Export("shared-inline.pdf", false));
    const std::vector<std::string> images = ImageData(jobs);
    ASSERT_EQ(images.size(), photos.size());
    for (std::size_t a = 0; a < photos.size(); ++a)
        for (std::size_t b = a + 1; b < photos.size(); ++b)
            EXPECT_EQ(images[a] == images[b], photos[a] == photos[b]) << a << " and " << b;
    EXPECT_TRUE(QpdfAccepts(Path("shared.pdf")));
}

// A cancel while pictures are still being made keeps the old file and leaves nothing behind;
// the next pass is whole.
TEST_F(PdfPictureJobs, CancelWithPicturesInFlightKeepsTheOldFile)
{
    class TCancelAtPage : public IRlProgressObserver {
    public:
        void GenerationStarted(TRlCustomReport*) override {}
        void PageStarted(TRlCustomReport* r, int page) override
        {
            if (armed && page == 40)
                r->Cancel();
        }
        void GenerationFinished(TRlCustomReport*) override {}
        bool armed = false;
    } cancel;
    Sheets(60, [](int i) { return i; });
    report.SetShowProgress(true);
    SetProgressObserver(&cancel);
    // The preview is whole; the export pass is cancelled.
    report.Prepare();
    cancel.armed = true;
    const std::string path = Path("cancelled.pdf");
    {
        TFileStream old(path, fmCreate);
        old.WriteString("old");
    }
    ExportReport(report, XpPDFFilterClass(), path);
    EXPECT_TRUE(report.Cancelled());
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    cancel.armed = false;
    ExportReport(report, XpPDFFilterClass(), path);
    SetProgressObserver(nullptr);
    const std::string bytes = ReadBytes(path);
    ExpectConsistent(ParsePdf(bytes));
    EXPECT_EQ(Count(bytes, "/Subtype /Image"), 60);
}
