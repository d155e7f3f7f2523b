// The page-image writers, run through the report engine's export pass on generated pages
// and read back by independent readers: Qt's image reader for JPEG and BMP, emf2svg and
// libwmf for the metafiles.
#include "frame_fixture.h"
#include "jpeg_probe.h"
#include "page_report.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/font.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "xpexport/image_filters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::uint8_t> FileBytes(const AnsiString& name)
{
    TMemoryStream m;
    m.LoadFromFile(name);
    return m.Bytes();
}

// The string is built from the byte range, so zero bytes inside the file stay in it and the
// comparison covers the whole length.
std::string FileText(const AnsiString& name)
{
    const auto b = FileBytes(name);
    return std::string(b.begin(), b.end());
}

// Reads the bits per pixel of a BMP: the 16-bit little-endian field at offset 28, 14 bytes into
// the info header that follows the 14-byte file header. Bytes 24 and 0 give 24. Data shorter than
// 30 bytes or without the BM mark gives -1, which equals no expected depth, so a wrong file fails
// the comparison instead of being read past its end.
int BmpBitCount(const std::vector<std::uint8_t>& b)
{
    return b.size() > 29 && b[0] == 'B' && b[1] == 'M' ? (b[28] | b[29] << 8) : -1;
}

// Copies the list kept by the shared export settings into a plain vector for the matchers. The
// entries are bare file names without their folder, unlike the filter's CurrentPageFile.
std::vector<std::string> PageFiles()
{
    std::vector<std::string> names;
    const TStringList& list = *ExportSettings().PageFiles();
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list[i]);
    return names;
}

// Gives each test a temporary folder of its own and the helpers to export into it and read the
// result back. Names passed to the helpers are relative to that folder.
class PageImages : public FreshExportSettings {
protected:
    PageImages()
    {
        // MERCALIS_KEEP_OUTPUT=1 keeps the written files for a look after the run.
        if (qEnvironmentVariableIsSet("MERCALIS_KEEP_OUTPUT")) {
            // With automatic removal off the folder outlives the fixture. Otherwise QTemporaryDir
            // deletes it, with all the pages in it, in its destructor.
            dir.setAutoRemove(false);
            std::fprintf(stderr, "output kept in %s\n", qPrintable(dir.path()));
        }
    }
    QTemporaryDir dir;
    AnsiString Path(const std::string& name) const { return QStringToAnsi(dir.path()) + "/" + name; }
    // Lists files and subfolders sorted by name, so an ElementsAre check fails on an extra entry
    // as well as on a missing one. Hidden entries are left out, which is why the tests that look
    // for leftover temporary files use AllEntries.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            names.push_back(n.toStdString());
        return names;
    }
    // The format is passed because the extension can mislead: the .gif pages hold JPEG data. A
    // failed read is recorded as a non-fatal failure, and the caller goes on with a null image.
    QImage Decode(const std::string& name, const char* format) const
    {
        QImageReader reader(AnsiToQString(Path(name)), format);
        QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << name << ": " << reader.errorString().toStdString();
        return image;
    }
    // Runs one export pass of the report with a writer of the kind's class.
    void Export(TPageReport& pages, TXpFilterKind kind, const std::string& chosenName)
    {
        // The writer is handed over as a class and the engine runs the pass. Tests that must look
        // into a filter, or call its steps in an order of their own, construct the filter
        // themselves instead.
        ExportReport(pages.Report(), XpFilterClassOf(kind), Path(chosenName));
    }
    // A reader's SVG output of a metafile, or "" when it failed.
    std::string ToSvg(const QString& program, const QStringList& args, const std::string& svg) const
    {
        QProcess p;
        p.start(program, args);
        // waitForFinished is also false when the program could not be started or is still running
        // after 60 seconds, so a reader that is not installed fails the test rather than skipping
        // it.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
            return "";
        }
        return FileText(Path(svg));
    }
};

// JPEG coding shifts pure colours a little, so both tests leave 40 levels of room: every channel
// below 40 counts as black, every channel above 215 as white. A mid grey such as 128 is neither.
bool IsBlack(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }
bool IsWhite(QRgb c) { return qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215; }

TEST_F(PageImages, ATwoPageReportGivesOneNumberedBitmapFilePerPage)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    Export(pages, fkBMP, "ficha.bmp");
    EXPECT_THAT(Files(), ElementsAre("ficha0001.bmp", "ficha0002.bmp"));
    // The folder and the settings' list are checked separately, since a name enters the list when
    // its page is opened and the file comes later, when the page is closed.
    EXPECT_THAT(PageFiles(), ElementsAre("ficha0001.bmp", "ficha0002.bmp"));
    for (const char* name : {"ficha0001.bmp", "ficha0002.bmp"}) {
        EXPECT_EQ(BmpBitCount(FileBytes(Path(name))), 24) << name;
        const QImage img = Decode(name, "bmp");
        // The page is 2100 x 2970 tenths of a millimetre at 96 dots per inch: 2100 / (254 / 96) =
        // 793.70 gives 794, and 2970 / (254 / 96) = 1122.52 gives 1123.
        EXPECT_EQ(img.width(), 794);
        EXPECT_EQ(img.height(), 1123);
        EXPECT_TRUE(IsBlack(img.pixel(57, 57))) << name;   // the square, drawn at (0, 0) unscaled
        EXPECT_TRUE(IsWhite(img.pixel(30, 30))) << name;
        EXPECT_TRUE(IsWhite(img.pixel(700, 1100))) << name;
    }
}

TEST_F(PageImages, TheGIFChoiceWritesJPEGDataAtQualityNinety)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    ExportSettings().JPEG()->SetQuality(30);  // the JPEG writer's settings do not reach it
    Export(pages, fkGIF, "ficha.gif");
    EXPECT_THAT(Files(), ElementsAre("ficha0001.gif", "ficha0002.gif"));
    for (const char* name : {"ficha0001.gif", "ficha0002.gif"}) {
        const JpegFacts f = ProbeJpeg(FileBytes(Path(name)));
        // Fatal, unlike the checks after it, because the other facts mean nothing when the probe
        // could not parse the data.
        ASSERT_TRUE(f.valid) << name;
        EXPECT_FALSE(f.progressive);
        // The luma DC value stands in for the quality, which a JPEG file does not store as such.
        // It has to match the value for 90, not the one for the 30 set above.
        EXPECT_EQ(f.lumaDC, LumaDCForQuality(90));
        const QImage img = Decode(name, "jpeg");
        EXPECT_EQ(img.size(), QSize(794, 1123));
        EXPECT_TRUE(IsBlack(img.pixel(57, 57)));
    }
}

TEST_F(PageImages, TheJPEGWriterUsesItsQualityAndProgressiveSettings)
{
    struct Case {
        int quality;
        bool progressive;
        int takenAs;
    };
    // The last two cases lie outside 1 to 100 and are taken as the nearest end: 0 as 1, 255 as
    // 100. Quality 70 comes twice to show the progressive flag working both ways at the same
    // quality.
    const std::vector<Case> cases{{70, true, 70}, {70, false, 70}, {100, true, 100}, {0, true, 1}, {255, false, 100}};
    for (const auto& c : cases) {
        TPageReport pages({"Pagina Um"});
        ExportSettings().JPEG()->SetQuality(TJPEGQualityRange(c.quality));
        ExportSettings().JPEG()->SetProgressiveEncoding(c.progressive);
        // The letter keeps the two cases of quality 70 apart in the shared folder: q70p.jpg and
        // q70b.jpg.
        const std::string chosen = "q" + std::to_string(c.quality) + (c.progressive ? "p" : "b") + ".jpg";
        Export(pages, fkJPEG, chosen);
        // Cuts the four characters of ".jpg" and adds the first page's number, so q70p.jpg becomes
        // q70p0001.jpg.
        const std::string page = chosen.substr(0, chosen.size() - 4) + "0001.jpg";
        const JpegFacts f = ProbeJpeg(FileBytes(Path(page)));
        ASSERT_TRUE(f.valid) << page;
        EXPECT_EQ(f.progressive, c.progressive) << page;
        EXPECT_EQ(f.lumaDC, LumaDCForQuality(c.takenAs)) << page;
        EXPECT_EQ(f.components, 3);
        EXPECT_EQ(Decode(page, "jpeg").size(), QSize(794, 1123));
    }
}

TEST_F(PageImages, MonochromeGivesOneBitBitmapsButColourJPEGs)
{
    TPageReport pages({"Pagina Um"});
    ExportSettings().BMP()->SetMonochrome(true);
    ExportSettings().JPEG()->SetMonochrome(true);
    Export(pages, fkBMP, "mono.bmp");
    Export(pages, fkJPEG, "mono.jpg");
    EXPECT_EQ(BmpBitCount(FileBytes(Path("mono0001.bmp"))), 1);
    const QImage bmp = Decode("mono0001.bmp", "bmp");
    EXPECT_EQ(bmp.size(), QSize(794, 1123));
    EXPECT_TRUE(IsBlack(bmp.pixel(57, 57)));
    EXPECT_TRUE(IsWhite(bmp.pixel(30, 30)));
    // Three components mean colour data; a greyscale JPEG has one. The JPEG writer's Monochrome
    // setting therefore leaves the encoding in colour, while the same setting brings the BMP down
    // to 1 bit.
    EXPECT_EQ(ProbeJpeg(FileBytes(Path("mono0001.jpg"))).components, 3);
    const QImage jpg = Decode("mono0001.jpg", "jpeg");
    EXPECT_TRUE(IsBlack(jpg.pixel(57, 57)));
}

TEST_F(PageImages, TheBitmapWriterHonoursItsPixelFormat)
{
    // The fixed depths come out as asked. pfDevice and pf1bit both end at 24 bits, so a 1-bit file
    // is reached through Monochrome and not through the pixel format.
    const struct {
        TPixelFormat format;
        int bits;
    } cases[] = {
        {pf4bit, 4}, {pf8bit, 8}, {pf16bit, 16}, {pf32bit, 32}, {pfDevice, 24},
        // Monochrome False lifts a 1-bit bitmap to the device's format, as the class
        // library's bitmap does.
        {pf1bit, 24},
    };
    TPageReport pages({"Pagina Um"});
    for (const auto& c : cases) {
        ExportSettings().BMP()->SetPixelFormat(c.format);
        // The format's ordinal goes into the name so that the six passes over the one report do
        // not overwrite each other's page.
        const std::string chosen = "f" + std::to_string(int(c.format)) + ".bmp";
        Export(pages, fkBMP, chosen);
        const std::string page = "f" + std::to_string(int(c.format)) + "0001.bmp";
        EXPECT_EQ(BmpBitCount(FileBytes(Path(page))), c.bits) << page;
        const QImage img = Decode(page, "bmp");
        EXPECT_EQ(img.size(), QSize(794, 1123)) << page;
        EXPECT_TRUE(IsBlack(img.pixel(57, 57))) << page;
        EXPECT_TRUE(IsWhite(img.pixel(30, 30))) << page;
    }
}

// ---- OnCreateBitmap ----------------------------------------------------------------------

constexpr char kHeader[] = "HEADER";

// An OnCreateBitmap handler with switches: it notes the page number, optionally writes to the page
// file and draws on the page bitmap, then says whether the writer goes on. The event captures
// this, so the object must stay in place and alive for every pass that can fire it. The settings
// hold the event longer than a handler local to a loop lives, hence each turn installs a new one.
struct BitmapHandler {
    bool proceed = true;
    bool writeHeader = true;
    bool drawRed = false;
    std::vector<int> pages;
    TCreateBitmapEvent Event()
    {
        return TCreateBitmapEvent::Free([this](TXpExportFilter*, TBitmap* bmp, TFileStream* file, int pageNo, bool& cont) {
            pages.push_back(pageNo);
            // The flag arrives as true, so a handler that leaves it alone lets the writer carry
            // on.
            EXPECT_TRUE(cont);
            // Six bytes are written because the array has a seventh, the terminating zero, which
            // does not belong in the file.
            if (writeHeader)
                file->WriteBuffer(kHeader, 6);
            if (drawRed)
                bmp->SetPixel(0, 0, clRed);
            // Assigned last, after the header and the drawing, so a handler that stops the writer
            // has still left its own bytes in the file.
            cont = proceed;
        });
    }
};

TEST_F(PageImages, AHeaderWrittenByTheHandlerPrecedesTheJPEGData)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    BitmapHandler handler;
    ExportSettings().OnCreateBitmap = handler.Event();
    Export(pages, fkJPEG, "cab.jpg");
    // One call per page, in page order, with numbers starting at 1.
    EXPECT_THAT(handler.pages, ElementsAre(1, 2));
    const auto bytes = FileBytes(Path("cab0001.jpg"));
    // Guards the begin() + 6 below, which would run past the end of a shorter file.
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), kHeader);
    // The probe starts at offset 6, right behind the header: the JPEG writer continues at the
    // stream position where the handler stopped.
    EXPECT_TRUE(ProbeJpeg(bytes, 6).valid);
}

TEST_F(PageImages, TheBitmapWriterReplacesWhatTheHandlerWroteAndKeepsWhatItDrew)
{
    TPageReport pages({"Pagina Um"});
    BitmapHandler handler;
    handler.drawRed = true;
    ExportSettings().OnCreateBitmap = handler.Event();
    Export(pages, fkBMP, "cab.bmp");
    const auto bytes = FileBytes(Path("cab0001.bmp"));
    // Were HEADER still at the front, the BM mark would be missing and this would be -1. The
    // handler writes its header here too, as writeHeader is true by default, and the bitmap takes
    // its place.
    EXPECT_EQ(BmpBitCount(bytes), 24);
    const QImage img = Decode("cab0001.bmp", "bmp");
    EXPECT_EQ(img.size(), QSize(794, 1123));
    // The pixel set in the handler has to show up in the file, so the bitmap handed to the handler
    // is the one that gets encoded.
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::red));
}

TEST_F(PageImages, AHandlerThatSaysStopLeavesOnlyWhatItWrote)
{
    struct Case {
        TXpFilterKind kind;
        bool writeHeader;
        const char* chosen;
        const char* page;
        std::string expected;
    };
    const std::vector<Case> cases{
        {fkJPEG, true, "s1.jpg", "s10001.jpg", kHeader},
        {fkGIF, true, "s2.gif", "s20001.gif", kHeader},
        {fkBMP, true, "s3.bmp", "s30001.bmp", kHeader},
        {fkJPEG, false, "s4.jpg", "s40001.jpg", ""},
        {fkBMP, false, "s5.bmp", "s50001.bmp", ""},
    };
    for (const auto& c : cases) {
        TPageReport pages({"Pagina Um"});
        BitmapHandler handler;
        handler.proceed = false;
        handler.writeHeader = c.writeHeader;
        ExportSettings().OnCreateBitmap = handler.Event();
        Export(pages, c.kind, c.chosen);
        // The page file is already open when the handler runs, so it exists even if the handler
        // stops the writer without having written anything.
        ASSERT_TRUE(FileExists(Path(c.page))) << c.page;
        EXPECT_EQ(FileText(Path(c.page)), c.expected) << c.page;
    }
}

TEST_F(PageImages, TheMetafileWritersFireNoBitmapEvent)
{
    TPageReport pages({"Pagina Um"});
    BitmapHandler handler;
    ExportSettings().OnCreateBitmap = handler.Event();
    Export(pages, fkEMF, "m.emf");
    Export(pages, fkWMF, "m.wmf");
    // The list is filled on every call, so it stays empty after two passes only if neither writer
    // called the handler.
    EXPECT_TRUE(handler.pages.empty());
}

// ---- Page file names ---------------------------------------------------------------------

TEST_F(PageImages, AHandlerNameIsTakenInTheFolderOfTheChosenName)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    // The handler receives the default name by reference and without its folder. Page 2 is left
    // unchanged and keeps its default, which shows that the new name of page 1 does not carry
    // over.
    ExportSettings().OnMakeRepFileName =
        TMakeRepFileNameEvent::Free([](TXpExportFilter*, AnsiString& name, int pageNo) {
            EXPECT_EQ(name, pageNo == 1 ? "ficha0001.jpg" : "ficha0002.jpg");
            if (pageNo == 1)
                name = "capa.jpg";
        });
    Export(pages, fkJPEG, "ficha.jpg");
    EXPECT_THAT(Files(), ElementsAre("capa.jpg", "ficha0002.jpg"));
    EXPECT_THAT(PageFiles(), ElementsAre("capa.jpg", "ficha0002.jpg"));
}

// The rule counts characters and does not look for a dot: the writer's extension "jpg" has three,
// so four are cut from the end whatever they are. "/rel/ficha.jpeg" loses "jpeg" and keeps its
// dot, "/rel/fichas" loses "chas", and names of four characters or fewer leave nothing.
TEST_F(PageImages, TheBaseNameLosesTheWritersExtensionLengthPlusOne)
{
    struct Case {
        const char* chosen;
        const char* baseName;
        const char* firstPage;
    };
    const std::vector<Case> cases{
        {"/rel/ficha.jpg", "/rel/ficha", "/rel/ficha0001.jpg"},
        {"/rel/ficha.jpeg", "/rel/ficha.", "/rel/ficha.0001.jpg"},
        {"/rel/fichas", "/rel/fi", "/rel/fi0001.jpg"},
        {"a.jp", "", "0001.jpg"},
        {"ab", "", "0001.jpg"},
    };
    for (const auto& c : cases) {
        TXpJPEGFilter filter(c.chosen);
        TFont font;
        // The page size is in tenths of a millimetre, 210 x 297 mm. The filter runs without a
        // printer or a report here, which is enough for working out names: no page is closed, so
        // nothing is drawn and the folder /rel need not exist.
        filter.BeginExport(2100, 2970, &font);
        EXPECT_EQ(filter.BaseName, c.baseName) << c.chosen;
        // The first OpenPage after BeginExport makes the name of page 1 from BaseName, the
        // four-digit number and the writer's own extension, not the one in the chosen name.
        filter.OpenPage();
        EXPECT_EQ(filter.CurrentPageFile, c.firstPage) << c.chosen;
    }
}

TEST_F(PageImages, AChosenNameWithALongerExtensionKeepsItsDot)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    Export(pages, fkJPEG, "ficha.jpeg");
    // The same rule through a whole pass: "ficha.jpeg" minus four characters is "ficha.", to which
    // "0001" and ".jpg" are added.
    EXPECT_THAT(Files(), ElementsAre("ficha.0001.jpg", "ficha.0002.jpg"));
}

TEST_F(PageImages, AnOldPageFileIsReplaced)
{
    {
        // The inner block closes the old file before the pass starts.
        TFileStream old(Path("ficha0001.jpg"), fmCreate);
        const std::string junk(3000000, 'x');
        old.WriteBuffer(junk.data(), std::int64_t(junk.size()));
    }
    TPageReport pages({"Pagina Um"});
    Export(pages, fkJPEG, "ficha.jpg");
    const auto bytes = FileBytes(Path("ficha0001.jpg"));
    // Writing over the start of the old file without cutting it would leave the length at 3000000
    // and the tail full of x.
    EXPECT_LT(bytes.size(), 3000000u);
    EXPECT_TRUE(ProbeJpeg(bytes).valid);
}

TEST_F(PageImages, APageFileThatCannotBeCreatedStopsThePass)
{
    // A folder in the page file's place cannot be replaced by a file, even by root.
    for (TXpFilterKind kind : {fkGIF, fkJPEG, fkBMP, fkEMF, fkWMF}) {
        QTemporaryDir here;
        const AnsiString folder = QStringToAnsi(here.path()) + "/";
        // A filter made with no file name serves just to ask for the extension, which comes
        // without a dot.
        const AnsiString ext = CreateFilter(XpFilterClassOf(kind), "")->GetFileExtension();
        // The obstacle sits in the place of page 2 of 3, so the test can see both that the page
        // before it is kept and that the page after it is not written.
        ASSERT_TRUE(QDir().mkdir(AnsiToQString(folder + "ficha0002." + ext)));
        TPageReport pages({"Um", "Dois", "Tres"});
        try {
            ExportReport(pages.Report(), XpFilterClassOf(kind), folder + "ficha." + ext);
            ADD_FAILURE() << "no error for " << ext;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + folder + "ficha0002." + ext);
        }
        EXPECT_TRUE(FileExists(folder + "ficha0001." + ext)) << ext;
        EXPECT_FALSE(FileExists(folder + "ficha0003." + ext)) << ext;
    }
}

TEST_F(PageImages, AMissingFolderRaisesTheFileCreationError)
{
    TPageReport pages({"Pagina Um"});
    // Nothing creates the subfolder falta, and the writers do not make it either: the failure to
    // create the page file reaches the caller.
    EXPECT_THROW(Export(pages, fkBMP, "falta/ficha.bmp"), EFCreateError);
    EXPECT_THROW(Export(pages, fkJPEG, "falta/ficha.jpg"), EFCreateError);
}

TEST_F(PageImages, AFailingHandlerEndsThePassWithTheUnitRestored)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    pages.Report().SetUnits(ruMillimeters);
    ExportSettings().OnCreateBitmap =
        TCreateBitmapEvent::Free([](TXpExportFilter* sender, TBitmap*, TFileStream*, int, bool&) {
            // The unit is changed before the throw, so the original one can come back only if the
            // pass restores it while the exception passes through.
            dynamic_cast<TRlCustomReport*>(sender->ExportedReport)->SetUnits(ruInches);
            throw EInvalidOperation("handler failed");
        });
    for (TXpFilterKind kind : {fkJPEG, fkBMP}) {
        const std::string chosen = kind == fkJPEG ? "erro.jpg" : "erro.bmp";
        EXPECT_THROW(Export(pages, kind, chosen), EInvalidOperation);
        EXPECT_EQ(pages.Report().Units(), ruMillimeters) << chosen;
    }
    // The handler throws on page 1 already, so a file for page 2 would mean that the pass went on
    // after the failure.
    EXPECT_FALSE(FileExists(Path("erro0002.jpg")));
    EXPECT_FALSE(FileExists(Path("erro0002.bmp")));
}

TEST_F(PageImages, AHandlerChangingTheUnitFindsItRestoredAfterThePage)
{
    TPageReport pages({"Pagina Um"});
    pages.Report().SetUnits(ruInches);
    ExportSettings().OnCreateBitmap =
        TCreateBitmapEvent::Free([](TXpExportFilter* sender, TBitmap*, TFileStream*, int, bool&) {
            // The same change of unit as in the failing handler, but with a normal return, so this
            // covers the restore on the ordinary way out.
            dynamic_cast<TRlCustomReport*>(sender->ExportedReport)->SetUnits(ruMillimeters);
        });
    Export(pages, fkGIF, "u.gif");
    EXPECT_EQ(pages.Report().Units(), ruInches);
}

TEST_F(PageImages, NothingIsWrittenWhenTheExportedObjectIsNotAReport)
{
    TPageReport pages({"Pagina Um"});
    TObject notAReport;
    TXpBMPFilter filter(Path("nada.bmp"));
    filter.SourcePrinter = pages.Report().Printer();
    // A plain TObject is accepted here without an error; the page is then skipped when it is
    // closed.
    filter.ExportedReport = &notAReport;
    TFont font;
    filter.BeginExport(2100, 2970, &font);
    // No page is open yet. Closing at this point adds neither a name nor a file, and the OpenPage
    // that follows still gets number 1.
    filter.ClosePage();
    filter.OpenPage();
    filter.ClosePage();
    filter.EndExport();
    EXPECT_TRUE(Files().empty());
    // The name is listed although no file exists, because OpenPage lists it and ClosePage is the
    // step that would write the page.
    EXPECT_THAT(PageFiles(), ElementsAre("nada0001.bmp"));
}

TEST_F(PageImages, ACancelledPassNamesItsLastPageButDoesNotWriteIt)
{
    TPageReport pages({"Um", "Dois"});
    TXpJPEGFilter filter(Path("corte.jpg"));
    filter.SourcePrinter = pages.Report().Printer();
    filter.ExportedReport = &pages.Report();
    TFont font;
    filter.BeginExport(2100, 2970, &font);
    filter.ClosePage();
    filter.OpenPage();
    filter.ClosePage();
    filter.OpenPage();
    // Page 2 is open and has not been closed. Ending the pass here drops its picture but leaves
    // its name in the list and in CurrentPageFile, the latter with the full path.
    filter.EndExport();
    EXPECT_THAT(Files(), ElementsAre("corte0001.jpg"));
    EXPECT_THAT(PageFiles(), ElementsAre("corte0001.jpg", "corte0002.jpg"));
    EXPECT_EQ(filter.CurrentPageFile, Path("corte0002.jpg"));
}

TEST_F(PageImages, AtZoomTwoHundredTheBitmapDoublesAndThePageCoversItsTopLeftQuarter)
{
    TPageReport pages({"Pagina Um"});
    pages.Report().SetZoom(200);
    Export(pages, fkBMP, "zoom.bmp");
    Export(pages, fkJPEG, "zoom.jpg");
    Export(pages, fkGIF, "zoom.gif");
    for (auto [name, format] : {std::pair{"zoom0001.bmp", "bmp"}, std::pair{"zoom0001.jpg", "jpeg"},
             std::pair{"zoom0001.gif", "jpeg"}}) {
        // The size is rounded after the doubling: 793.70 * 2 = 1587.40 gives 1587, while twice the
        // rounded 794 would be 1588.
        const QImage img = Decode(name, format);
        // Round(2100 / (254 / 96) * 2) x Round(2970 / (254 / 96) * 2)
        EXPECT_EQ(img.size(), QSize(1587, 2245)) << name;
        EXPECT_TRUE(IsBlack(img.pixel(57, 57))) << name;      // unscaled
        EXPECT_TRUE(IsWhite(img.pixel(114, 114))) << name;    // not where a scaled page would put it
        EXPECT_TRUE(IsWhite(img.pixel(1500, 2200))) << name;  // beyond the page picture: white
    }
}

// ---- Pages written beside the pass -------------------------------------------------------
// Pages are drawn and encoded on background jobs while the pass makes the next ones; what
// a caller sees must be what a pass writing page by page leaves.

std::vector<std::string> PageTexts(int n)
{
    // Each page gets its own text, so a page written under another's number shows up when the file
    // bytes are compared.
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i)
        texts.push_back("Pagina " + std::to_string(i));
    return texts;
}

// Builds a page's file name the way the writers do: stem "/x/ficha", 7 and "jpg" give
// "/x/ficha0007.jpg". The padding to four digits also makes sorting by name agree with page order,
// which the folder checks rely on.
std::string Numbered(const std::string& stem, int n, const AnsiString& ext)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return stem + digits + "." + ext;
}

// Page n's file as the writer's steps give it on the pass's own thread.
std::vector<std::uint8_t> ExpectedPageFile(TRlCustomReport& report, int n, TXpFilterKind kind)
{
    // Fixed at 24 bits, so the result matches a BMP pass only while the BMP writer's pixel format
    // and Monochrome setting have their defaults.
    TBitmap bitmap(report.PageWidthPixels(), report.PageHeightPixels(), pf24bit);
    // This moves the printer's current page, so the function is for use after a pass and not
    // during one.
    report.Printer()->SelectPage(n);
    bitmap.Canvas().Draw(0, 0, *report.Printer()->CurrentPage());
    TMemoryStream out;
    if (kind == fkBMP) {
        bitmap.SaveToStream(out);
    } else {
        TJPEGImage jpeg;
        // The GIF choice leaves TJPEGImage at its defaults, since the JPEG writer's settings do
        // not apply to it.
        if (kind == fkJPEG) {
            jpeg.SetCompressionQuality(ExportSettings().JPEG()->Quality());
            jpeg.SetProgressiveEncoding(ExportSettings().JPEG()->ProgressiveEncoding());
        }
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(out);
    }
    return out.Bytes();
}

// Every name in the folder, hidden ones (temporary files) included.
std::vector<std::string> AllEntries(const QString& dir)
{
    std::vector<std::string> names;
    for (const QString& n : QDir(dir).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

// Calls `onPage` as each page of a pass starts.
class TPageWatch : public IRlProgressObserver {
public:
    explicit TPageWatch(std::function<void(int)> onPage) : onPage_(std::move(onPage)) {}
    void PageStarted(TRlCustomReport*, int page) override { onPage_(page); }

private:
    std::function<void(int)> onPage_;
};

// The writers that go through a page bitmap. The metafile writers are left out: they fire no
// bitmap event, and ExpectedPageFile has no steps for them.
const TXpFilterKind kBitmapWriters[] = {fkGIF, fkJPEG, fkBMP};

AnsiString ExtensionOf(TXpFilterKind kind)
{
    return CreateFilter(XpFilterClassOf(kind), "")->GetFileExtension();
}

TEST_F(PageImages, ManyPagesAreWrittenInOrderEachFromItsOwnPage)
{
    constexpr int kPages = 24;
    TPageReport pages(PageTexts(kPages));
    for (TXpFilterKind kind : kBitmapWriters) {
        const AnsiString ext = ExtensionOf(kind);
        SCOPED_TRACE(ext);
        QTemporaryDir here;
        const std::string stem = QStringToAnsi(here.path()) + "/ficha";
        // As each page starts, the files in the folder are the first pages, none missing,
        // and the new page's name is already listed.
        std::vector<std::string> faults;
        // Runs at the start of each page, while earlier pages may still be in work. Faults are
        // gathered as text and checked once after the pass.
        TPageWatch watch([&](int page) {
            std::vector<std::string> named;  // temporary files are hidden
            for (const std::string& name : AllEntries(here.path()))
                if (name.front() != '.')
                    named.push_back(name);
            // When page 5 starts, pages 1 to 4 are closed, so at most four files may be there.
            // Fewer is fine, because the background jobs may lag behind the pass.
            if (named.size() >= std::size_t(page))
                faults.push_back("page " + std::to_string(page) + ": a file of a page not closed yet");
            // Entry i of the sorted names must be page i + 1. If page 3 appeared before page 2,
            // the second entry would be ficha0003 and count as a fault.
            for (std::size_t i = 0; i < named.size(); ++i)
                if (named[i] != ExtractFileName(Numbered(stem, int(i) + 1, ext)))
                    faults.push_back("page " + std::to_string(page) + ": " + named[i]);
            if (ExportSettings().PageFiles()->Count() != page)
                faults.push_back("page " + std::to_string(page) + ": PageFiles not listed on time");
        });
        pages.Report().SetPassObserver(&watch);
        ExportReport(pages.Report(), XpFilterClassOf(kind), stem + "." + ext);
        // The watch ends with this turn of the loop while the report lives on, so the pointer must
        // be taken out before the next pass.
        pages.Report().SetPassObserver(nullptr);
        EXPECT_THAT(faults, ::testing::IsEmpty());

        std::vector<std::string> expected;
        for (int n = 1; n <= kPages; ++n)
            expected.push_back(ExtractFileName(Numbered(stem, n, ext)));
        // The listing includes hidden names, so this also shows that no temporary file is left
        // behind.
        EXPECT_EQ(AllEntries(here.path()), expected);
        EXPECT_EQ(PageFiles(), expected);
        for (int n = 1; n <= kPages; ++n)
            EXPECT_TRUE(FileBytes(Numbered(stem, n, ext)) == ExpectedPageFile(pages.Report(), n, kind)) << "page " << n;
    }
}

TEST_F(PageImages, AFailureMidPassKeepsTheWholePagesBeforeItAndLeavesNothingAfter)
{
    constexpr int kPages = 20;
    constexpr int kFailing = 13;
    // /dev/full is a Linux device on which every write fails with ENOSPC. Where it is absent, the
    // full-disk cases are skipped and the first case still runs.
    const bool canFillDisk = ::access("/dev/full", W_OK) == 0;
    struct Case {
        const char* what;
        bool fullDisk;  // the failing page's name leads to a full disk, else a folder is in its place
        bool nextCannotBeCreated;
    };
    for (const Case c : {Case{"a page file that cannot be created", false, false},
                         Case{"a disk that is full", true, false},
                         // The later failure may come first to the pass; the earlier page's is raised.
                         Case{"a full disk, then a page file that cannot be created", true, true}}) {
        if (c.fullDisk && !canFillDisk)
            continue;
        for (TXpFilterKind kind : kBitmapWriters) {
            const AnsiString ext = ExtensionOf(kind);
            SCOPED_TRACE(std::string(c.what) + ", " + ext);
            QTemporaryDir here;
            const std::string stem = QStringToAnsi(here.path()) + "/ficha";
            const std::string failing = Numbered(stem, kFailing, ext);
            if (c.fullDisk) {
                // The page's name is a link to the device, so the failure comes from writing the
                // data and not from a name that is already taken by a folder.
                ASSERT_EQ(::symlink("/dev/full", failing.c_str()), 0);
            } else {
                ASSERT_TRUE(QDir().mkdir(AnsiToQString(failing)));
            }
            if (c.nextCannotBeCreated) {
                // Page 14 is blocked as well. Its creation may fail before the write of page 13
                // does, yet the caller has to receive the error of page 13.
                ASSERT_TRUE(QDir().mkdir(AnsiToQString(Numbered(stem, kFailing + 1, ext))));
            }
            TPageReport pages(PageTexts(kPages));
            try {
                ExportReport(pages.Report(), XpFilterClassOf(kind), stem + "." + ext);
                ADD_FAILURE() << "no error";
            } catch (const EFCreateError& e) {
                EXPECT_FALSE(c.fullDisk);
                // The message must name page 13, the page whose place the folder takes.
                EXPECT_EQ(e.Message(), "Cannot create file " + failing);
            } catch (const EInOutError& e) {
                EXPECT_TRUE(c.fullDisk);
                EXPECT_EQ(e.ErrorCode(), ENOSPC);
            }
            // Used for two checks. PageFiles holds 13 names, the failing page's included; the
            // folder holds the same 13 entries, the last being the obstacle put there by the test
            // and not a written page.
            std::vector<std::string> listed;
            for (int n = 1; n <= kFailing; ++n)
                listed.push_back(ExtractFileName(Numbered(stem, n, ext)));
            // The pass ended at the failing page: the names up to it, the files before it,
            // no temporary file.
            EXPECT_EQ(PageFiles(), listed);
            // Added between the two checks because the folder blocking page 14 is in the
            // directory, while PageFiles must end at page 13 even if the pass had already moved
            // on.
            if (c.nextCannotBeCreated)
                listed.push_back(ExtractFileName(Numbered(stem, kFailing + 1, ext)));
            EXPECT_EQ(AllEntries(here.path()), listed);
            for (int n = 1; n < kFailing; ++n)
                EXPECT_TRUE(FileBytes(Numbered(stem, n, ext)) == ExpectedPageFile(pages.Report(), n, kind))
                    << "page " << n;
        }
    }
}

TEST_F(PageImages, ACancelMidPassKeepsThePagesClosedBeforeItWhole)
{
    constexpr int kPages = 20;
    constexpr int kCancelAt = 15;
    for (TXpFilterKind kind : kBitmapWriters) {
        const AnsiString ext = ExtensionOf(kind);
        SCOPED_TRACE(ext);
        QTemporaryDir here;
        const std::string stem = QStringToAnsi(here.path()) + "/ficha";
        TPageReport pages(PageTexts(kPages));
        // The cancel arrives as page 15 starts, when pages 1 to 14 are closed but may still be
        // waiting to be written. Those must all be finished, and page 15 must leave no file.
        TPageWatch watch([&](int page) {
            if (page == kCancelAt)
                pages.Report().Cancel();
        });
        pages.Report().SetPassObserver(&watch);
        // A cancelled pass returns normally; the caller learns of it from Cancelled().
        ExportReport(pages.Report(), XpFilterClassOf(kind), stem + "." + ext);
        pages.Report().SetPassObserver(nullptr);
        EXPECT_TRUE(pages.Report().Cancelled());
        std::vector<std::string> written;
        for (int n = 1; n < kCancelAt; ++n)
            written.push_back(ExtractFileName(Numbered(stem, n, ext)));
        EXPECT_EQ(AllEntries(here.path()), written);
        for (int n = 1; n < kCancelAt; ++n)
            EXPECT_TRUE(FileBytes(Numbered(stem, n, ext)) == ExpectedPageFile(pages.Report(), n, kind))
                << "page " << n;
        // Added after the folder check: page 15 was opened, so it is listed, but it has no file.
        written.push_back(ExtractFileName(Numbered(stem, kCancelAt, ext)));
        EXPECT_EQ(PageFiles(), written);
    }
}

TEST_F(PageImages, HandlersFindEveryEarlierPageWritten)
{
    constexpr int kPages = 16;
    TPageReport pages(PageTexts(kPages));
    for (const char* event : {"OnMakeRepFileName", "OnCreateBitmap"}) {
        for (TXpFilterKind kind : kBitmapWriters) {
            const AnsiString ext = ExtensionOf(kind);
            SCOPED_TRACE(std::string(event) + ", " + ext);
            QTemporaryDir here;
            const std::string stem = QStringToAnsi(here.path()) + "/ficha";
            std::vector<std::string> missing;
            // Stricter than the page watch above, which allows files to lag: when a handler is
            // called for page 5, the files of pages 1 to 4 must already exist under their final
            // names.
            auto check = [&](int pageNo) {
                for (int n = 1; n < pageNo; ++n)
                    if (!FileExists(Numbered(stem, n, ext)))
                        missing.push_back("page " + std::to_string(n) + " at page " + std::to_string(pageNo));
            };
            // Both events are cleared first because the settings carry over between turns. A
            // lambda left from the turn before would refer to locals that no longer exist, and
            // would mix the two events under test.
            ExportSettings().OnMakeRepFileName = nullptr;
            ExportSettings().OnCreateBitmap = nullptr;
            if (std::string(event) == "OnMakeRepFileName")
                ExportSettings().OnMakeRepFileName =
                    TMakeRepFileNameEvent::Free([&](TXpExportFilter*, AnsiString&, int pageNo) { check(pageNo); });
            else
                ExportSettings().OnCreateBitmap = TCreateBitmapEvent::Free(
                    [&](TXpExportFilter*, TBitmap*, TFileStream*, int pageNo, bool&) { check(pageNo); });
            ExportReport(pages.Report(), XpFilterClassOf(kind), stem + "." + ext);
            EXPECT_THAT(missing, ::testing::IsEmpty());
            EXPECT_EQ(AllEntries(here.path()).size(), std::size_t(kPages));
        }
    }
}

// ---- Metafiles ---------------------------------------------------------------------------

TEST_F(PageImages, EnhancedMetafilesHoldThePageAndReadBackWithTheirText)
{
    TPageReport pages({"Pagina Um", "Pagina Dois"});
    Export(pages, fkEMF, "ficha.emf");
    EXPECT_THAT(Files(), ElementsAre("ficha0001.emf", "ficha0002.emf"));
    const auto bytes = FileBytes(Path("ficha0001.emf"));
    // 88 bytes is the size of the basic EMF header record, so the fixed offsets read below are
    // within the file.
    ASSERT_GT(bytes.size(), 88u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1);  // EMR_HEADER first
    // The signature field lies at offset 40 of the header and begins with a space.
    EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), " EMF");
    const std::string svg1 = ToSvg("emf2svg-conv",
        {"-i", AnsiToQString(Path("ficha0001.emf")), "-o", AnsiToQString(Path("p1.svg"))}, "p1.svg");
    const std::string svg2 = ToSvg("emf2svg-conv",
        {"-i", AnsiToQString(Path("ficha0002.emf")), "-o", AnsiToQString(Path("p2.svg"))}, "p2.svg");
    EXPECT_THAT(svg1, HasSubstr("Pagina Um"));
    EXPECT_THAT(svg2, HasSubstr("Pagina Dois"));
}

TEST_F(PageImages, WindowsMetafilesArePlaceableAndReadBackWithTheirText)
{
    TPageReport pages({"Pagina Um"});
    Export(pages, fkWMF, "ficha.wmf");
    const auto bytes = FileBytes(Path("ficha0001.wmf"));
    // The placeable header takes 22 bytes, so a longer file has something after it.
    ASSERT_GT(bytes.size(), 22u);
    // Little-endian, so the file begins with D7 CD C6 9A. The fourth byte is widened to unsigned
    // before the shift, as 0x9A moved up by 24 bits does not fit a signed int.
    const std::uint32_t key = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
    EXPECT_EQ(key, 0x9AC6CDD7u);
    const std::string svg =
        ToSvg("wmf2svg", {"-o", AnsiToQString(Path("w.svg")), AnsiToQString(Path("ficha0001.wmf"))}, "w.svg");
    EXPECT_THAT(svg, HasSubstr("Pagina Um"));
}

// The EMF records as (type, size) pairs.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> EmfRecords(const std::vector<std::uint8_t>& b)
{
    // The second member holds all the bytes of the record, type and size fields included, so
    // offsets into it count from the start of the record.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> records;
    std::size_t i = 0;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
    };
    while (i + 8 <= b.size()) {
        const std::uint32_t type = u32(i);
        const std::uint32_t size = u32(i + 4);
        // A size below 8 cannot cover the record's own header, and 0 would keep the loop in place
        // for good; a size beyond the end would read outside the data. Either one ends the walk
        // with the records found so far.
        if (size < 8 || i + size > b.size())
            break;
        records.push_back({type, std::vector<std::uint8_t>(b.begin() + long(i), b.begin() + long(i + size))});
        i += size;
    }
    return records;
}

TEST_F(PageImages, WithoutFillUnusedAreaTheMetafileHasNoWhiteBackground)
{
    TPageReport pages({"Pagina Um"});
    Export(pages, fkEMF, "cheio.emf");
    ExportSettings().EMF()->SetFillUnusedArea(false);
    Export(pages, fkEMF, "vazio.emf");
    const auto filled = EmfRecords(FileBytes(Path("cheio0001.emf")));
    const auto bare = EmfRecords(FileBytes(Path("vazio0001.emf")));
    ASSERT_GT(filled.size(), 2u);
    ASSERT_GT(bare.size(), 2u);
    EXPECT_GT(filled.size(), bare.size());
    // Finding the end record last shows that the walk went through the file and did not stop early
    // at a bad size.
    EXPECT_EQ(bare.back().first, 14u);           // EMR_EOF
    // EMR_RECTANGLE (43) over the whole page, from (0, 0) to at least (794, 1123).
    auto pageFills = [](const auto& records) {
        int n = 0;
        auto i32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
            return std::int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
        };
        // The rectangle's left, top, right and bottom follow the 8 bytes of type and size, at
        // offsets 8, 12, 16 and 20, so a record needs 24 bytes to be read. They are signed, hence
        // i32 here and not the unsigned reader of EmfRecords.
        for (const auto& [type, bytes] : records)
            if (type == 43 && bytes.size() >= 24 && i32(bytes, 8) == 0 && i32(bytes, 12) == 0 &&
                i32(bytes, 16) >= 794 && i32(bytes, 20) >= 1123)
                ++n;
        return n;
    };
    EXPECT_EQ(pageFills(filled), 1);
    EXPECT_EQ(pageFills(bare), 0);
    const std::string svg = ToSvg("emf2svg-conv",
        {"-i", AnsiToQString(Path("vazio0001.emf")), "-o", AnsiToQString(Path("v.svg"))}, "v.svg");
    // The text must still be there, so the setting removes the background alone and not the page's
    // content.
    EXPECT_THAT(svg, HasSubstr("Pagina Um"));
}

TEST_F(PageImages, TheWindowsMetafileFollowsItsOwnFillSetting)
{
    TPageReport pages({"Pagina Um"});
    // Turned off for the other writer on purpose. If the WMF writer followed the EMF setting, the
    // first file would lack its background too and the sizes below would not differ.
    ExportSettings().EMF()->SetFillUnusedArea(false);
    Export(pages, fkWMF, "cheio.wmf");
    ExportSettings().WMF()->SetFillUnusedArea(false);
    Export(pages, fkWMF, "vazio.wmf");
    EXPECT_GT(FileBytes(Path("cheio0001.wmf")).size(), FileBytes(Path("vazio0001.wmf")).size());
}

} // namespace
