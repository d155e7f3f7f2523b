// The sheets and the letterhead exported: PDF document information and pages read back
// by poppler's tools, the text writer's character grid, the selection of marked products,
// a damaged photo, and the sample tool end to end.
#include "sheet_fixture.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/messages.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "rlexport/text_filter.h"
#include "ui/app/application.h"
#include "xpexport/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <variant>

namespace {

// Exports through the PDF filter class and hands the path back, so that a call can stand where the
// file name is needed. The export also leaves the pages in the report's printer, which some tests
// read afterwards without calling Prepare().
std::string Pdf(TRlReport& report, const std::string& path)
{
    ExportReport(report, XpPDFFilterClass(), path);
    return path;
}

// pdftotext of one page (from 1).
std::string PageText(const std::string& pdf, int page)
{
    // The same number as first and last page limits pdftotext to that page, and "-" sends the text
    // to standard output. With -layout the words keep their places on the line, so a caption and
    // its value stay in reading order.
    const QString n = QString::number(page);
    return sheets::Run("pdftotext", {"-layout", "-f", n, "-l", n, QString::fromStdString(pdf), "-"});
}

// Image rows of `pdfimages -list`, by page.
std::vector<int> ImagePages(const std::string& pdf)
{
    // pdfimages prints two heading lines and then one row for each image, beginning with the page
    // number. stoi skips the leading blanks and stops after the number, so a row starting "   3
    // 2 image" gives 3. A page with two images appears twice in the result.
    const std::string out = sheets::Run("pdfimages", {"-list", QString::fromStdString(pdf)});
    std::vector<int> pages;
    std::istringstream lines(out);
    std::string line;
    int row = 0;
    while (std::getline(lines, line))
        if (++row > 2 && !line.empty())
            pages.push_back(std::stoi(line));
    return pages;
}

class SheetExportsTest : public ::testing::Test {
protected:
    // Replaces the global message service for each test, so that a message is recorded and does
    // not wait for somebody to answer it.
    void SetUp() override { previous_ = SetMessageService(&messages); }
    // Runs after a failed assertion too. It has to restore the old service, because the global
    // points to a member of this fixture, which is destroyed after each test.
    void TearDown() override { SetMessageService(previous_); }
    TRecordingMessageService messages;

private:
    IMessageService* previous_ = nullptr;
};

}  // namespace

// Reads the document information with pdfinfo and checks the file's structure with qpdf. Title is
// the one field that differs between the reports; author, creator and keywords come from the
// shared settings that creating the sheet form stores.
TEST_F(SheetExportsTest, PdfCarriesTheSheetsTitleAndTheStoredDocumentInformation)
{
    sheets::Catalogue cat;
    sheets::Forms forms(&cat.Store());
    struct Case {
        TRlReport* report;
        const char* title;
    } cases[] = {{forms.sheet->RlFichaProd, "Ficha de Produto"}, {forms.letterhead->RlTimbrado, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report->Name());
        const std::string pdf = Pdf(*c.report, cat.Path(c.report->Name() + ".pdf"));
        // Starts at a value that differs from the expected 0, so that success has to be reported
        // by the run itself.
        int status = -1;
        const std::string info = sheets::Run("pdfinfo", {QString::fromStdString(pdf)}, &status);
        // The fields are worth reading only if the tool accepted the file; on failure its output
        // becomes the message.
        ASSERT_EQ(status, 0) << info;
        EXPECT_EQ(sheets::InfoField(info, "Pages"), "1");
        EXPECT_EQ(sheets::InfoField(info, "Title"), c.title);
        EXPECT_EQ(sheets::InfoField(info, "Author"), "Velmara");
        EXPECT_EQ(sheets::InfoField(info, "Creator"), std::string("Kalvenor (") + kXpWebAddress + ")");
        EXPECT_EQ(sheets::InfoField(info, "Keywords"), "velmara, produtos, impot, export");
        // qpdf returns a non-zero status for warnings as well as for errors, so 0 already rules
        // out both. The wording checked below confirms that the streams were decoded too.
        const std::string check = sheets::Run("qpdf", {"--check", QString::fromStdString(pdf)}, &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    }
    // Neither export may have shown a message, be it an error or a notice.
    EXPECT_TRUE(messages.shown.empty());
}

// Checks the grid on which the text writer places its characters, and then the file's contents. A
// cell of 35.28 tenths of a millimetre is 3.528 mm or 10/72 inch, the size of the report's
// 10-point font.
TEST_F(SheetExportsTest, TextWriterLaysTheSheetOnTenthMillimetreCellsOf35_28)
{
    sheets::Catalogue cat;
    cat.Add({"R-1", "Caneca", "1.9"});
    sheets::Forms forms(&cat.Store());
    const std::string path = cat.Path("ficha.txt");
    // The filter is created here, and not through its class as in Pdf(), because its cell size and
    // row count are read after the export.
    TRlAsciiExportFilter filter(path);
    forms.sheet->RlFichaProd->ExportTo(filter);
    EXPECT_NEAR(double(filter.CharWidth), 35.28, 0.005);
    EXPECT_NEAR(double(filter.CharHeight), 35.28, 0.005);
    // The whole height of the paper divided by a cell: 2970 / 35.28 = 84.2, of which 84 rows are
    // complete.
    EXPECT_EQ(filter.TextRowCount, 84);

    // The filter object still exists at this point, so the text must have reached the file by the
    // time ExportTo returns.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // These texts are plain ASCII and have the same bytes in either encoding, so they need no
    // conversion. The price 1.9 is printed with two decimals and a comma, R$ 1,90.
    for (const char* s : {"Ficha de Produto", "R-1", "Caneca", "R$ 1,90", "Representante"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // Windows-1252 bytes, as the report's text stands.
    EXPECT_NE(text.find(Utf8ToAnsi("Descrição:")), std::string::npos);
}

// Follows three products from the catalogue to the PDF, and then measures the photos on the
// report's own pages.
TEST_F(SheetExportsTest, ThreeProductsGiveThreePagesWithTheirOwnValuesAndPhotos)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    // Added out of order: the sheets follow the reference.
    cat.Add({"C-3", "Travessa oval", "12.5", true, clBlue}, {{"Quantidade", "4"}});
    // The price tests grouping and rounding at once: 1234.565 is expected as R$ 1.234,56, so the
    // half cent does not round up. The three measures are joined into one text, 120 x 85 x 95 mm.
    cat.Add({"A-1", "Caneca de cerâmica", "1234.565", true, clRed}, {{"Largura", "120"}, {"Prof", "85"}, {"Altura", "95"}});
    cat.Add({"B-2", "Xícara com pires", "0.1", false, clGreen}, {{"IPI", "10.00"}});
    sheets::Forms forms(&cat.Store());
    const std::string pdf = Pdf(*forms.sheet->RlFichaProd, cat.Path("fichas.pdf"));
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "3");

    struct Page {
        std::vector<std::string> has;
        // Texts of the other products that must be missing from the page. They would show a value
        // left over from the record before, or a record printed on the wrong sheet.
        std::vector<std::string> hasNot;
    } pages[] = {
        {{"A-1", "Caneca de cerâmica", "R$ 1.234,56", "120 x 85 x 95 mm"}, {"B-2", "C-3", "Xícara"}},
        {{"B-2", "Xícara com pires", "R$ 0,10", "10%"}, {"A-1", "C-3", "Caneca"}},
        {{"C-3", "Travessa oval", "R$ 12,50", "4 unidades"}, {"A-1", "B-2", "Caneca"}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const std::string text = PageText(pdf, i + 1);
        for (const std::string& s : pages[i].has)
            EXPECT_NE(text.find(s), std::string::npos) << s;
        for (const std::string& s : pages[i].hasNot)
            EXPECT_EQ(text.find(s), std::string::npos) << s;
        // Every page carries the company's footer.
        for (const char* s : {"Olaria São João Ltda.", "11.222.333/0001-81", "by mercalis.example"})
            EXPECT_NE(text.find(s), std::string::npos) << s;
    }
    // One photo per page, each its own picture (three colours).
    EXPECT_EQ(ImagePages(pdf), (std::vector<int>{1, 2, 3}));

    // The preview's pages hold the photos centred in the printable's box.
    TRlReport& r = *forms.sheet->RlFichaProd;
    // Uses the pages that the PDF export has left in the printer; there is no new Prepare().
    ASSERT_EQ(r.Printer()->PageCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        int pictures = 0;
        for (const auto& rec : r.Printer()->PageMetafile(n)->Records())
            if (auto* p = std::get_if<TMetaPicture>(&rec)) {
                ++pictures;
                // The box is about 684 by 427 pixels at 96 to the inch, so a picture fitted to it
                // would be far larger than the 60 by 40 expected here.
                EXPECT_EQ(p->Dest.Right - p->Dest.Left, 60);  // not stretched
                EXPECT_EQ(p->Dest.Bottom - p->Dest.Top, 40);
                // Centred in the photo's box (left margin + 2.12 mm, below the header).
                const TRlPrinter& pr = *r.Printer();
                const int boxLeft = pr.PrinterPixelX(127 + 21.2L), boxTop = pr.PrinterPixelY(127 + 108.5L + 1050.4L);
                // Compares the middle of the picture with the middle of the box. One pixel is
                // allowed because edges and sizes are each rounded to whole pixels.
                EXPECT_NEAR((p->Dest.Left + p->Dest.Right) / 2.0, boxLeft + pr.SizeX(1809.7L) / 2.0, 1.0);
                EXPECT_NEAR((p->Dest.Top + p->Dest.Bottom) / 2.0, boxTop + pr.SizeY(1129.8L) / 2.0, 1.0);
            }
        // Without this count a page that has no picture would pass, as the checks above run only
        // when one is found.
        EXPECT_EQ(pictures, 1) << n;
    }
}

// Switches the selection on and off again on the same form. The third step shows that the unmarked
// product comes back and that nothing of the filter remains.
TEST_F(SheetExportsTest, OnlyMarkedProductsPrintWhenTheSelectionSaysSo)
{
    sheets::Catalogue cat;
    cat.Add({"A-1", "Marcado", "1", true});
    cat.Add({"B-2", "Desmarcado", "1", false});
    cat.Add({"C-3", "Marcado também", "1", true, clNone});
    sheets::Forms forms(&cat.Store());
    TRptFichaProd& sheet = *forms.sheet;
    TRlReport& r = *sheet.RlFichaProd;
    struct Step {
        bool onlyMarked;
        std::vector<std::string> references;
    } steps[] = {{false, {"A-1", "B-2", "C-3"}}, {true, {"A-1", "C-3"}}, {false, {"A-1", "B-2", "C-3"}}};
    for (const Step& s : steps) {
        sheet.SetOnlyMarked(s.onlyMarked);
        EXPECT_EQ(sheet.OnlyMarked(), s.onlyMarked);
        // The selection takes effect on the pages only when they are prepared again; the printer
        // holds the old ones until then.
        r.Prepare();
        std::vector<std::string> refs;
        for (int n = 1; n <= r.Printer()->PageCount(); ++n) {
            // The reference stands in the page header, first text of the page after the title.
            for (const auto& rec : r.Printer()->PageMetafile(n)->Records())
                if (auto* t = std::get_if<TMetaText>(&rec); t && t->Text.size() == 3 && t->Text[1] == '-') {
                    // The reference is recognised by its shape, three characters with a dash in
                    // the middle as in "A-1". Stopping at the first match gives one entry for each
                    // page, even if another text of that shape follows.
                    refs.push_back(t->Text);
                    break;
                }
        }
        EXPECT_EQ(refs, s.references) << s.onlyMarked;
    }
    // A selection made before the catalogue is attached holds once it is.
    sheet.SetCatalogue(nullptr);
    // The last step left the selection off, so this turns it on while there is no catalogue. The
    // form has to remember it and apply it in SetCatalogue.
    sheet.SetOnlyMarked(true);
    sheet.SetCatalogue(&cat.Store());
    r.Prepare();
    // The marked products are A-1 and C-3; three pages would mean that the selection was lost.
    EXPECT_EQ(r.Printer()->PageCount(), 2);
    // Nothing marked: the one empty page.
    cat.Store().SetAllPrintFlags(false);
    r.Prepare();
    // The selection is still on and now matches no record. The report prints when it is empty, so
    // the result is one page and not zero.
    EXPECT_EQ(r.Printer()->PageCount(), 1);
}

// Takes the route of a real import, from a file on disk through the Foto field to the printed
// sheet, with a picture much larger than its box.
TEST_F(SheetExportsTest, ACameraSizedPhotoImportedFromAFilePrintsOnItsSheet)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    {
        // 256 colours keep a camera-sized bitmap within the bitmap file limit.
        TBitmap photo(6000, 4000, pf8bit);
        // At one byte a pixel the 6000 x 4000 picture takes 24,000,000 bytes; at three bytes it
        // would take 72,000,000.
        photo.Canvas().Brush().SetColor(clTeal);
        photo.Canvas().FillRect(Rect(0, 0, 6000, 4000));
        photo.SaveToFile(cat.Path("camera.bmp"));
    }
    {
        // The dataset lives only in this block, so it is gone before the forms open the catalogue.
        auto products = cat.Store().Products();
        products->Insert();
        products->FieldByName("Referencia").SetAsString("GRANDE-1");
        products->FieldByName("Imprimir").SetAsString("True");
        products->FieldByName("Foto").LoadPictureFromFile(cat.Path("camera.bmp"));
        // Insert() only begins the record. Post() stores it, so it has to come after the fields
        // and the picture have been set.
        products->Post();
    }
    sheets::Forms forms(&cat.Store());
    TRlReport& r = *forms.sheet->RlFichaProd;
    const std::string pdf = Pdf(r, cat.Path("grande.pdf"));
    // One row on page 1: the large picture goes into the PDF as a single image.
    EXPECT_EQ(ImagePages(pdf), std::vector<int>{1});
    EXPECT_NE(PageText(pdf, 1).find("GRANDE-1"), std::string::npos);
    ASSERT_EQ(r.Printer()->PageCount(), 1);
    int pictures = 0;
    for (const auto& rec : r.Printer()->PageMetafile(1)->Records())
        pictures += std::holds_alternative<TMetaPicture>(rec) ? 1 : 0;
    EXPECT_EQ(pictures, 1);
}

// A photo that cannot be decoded must cost only the photo. The sheet still prints, the form lists
// the product among its problems, and the record in the catalogue stays as it was.
TEST_F(SheetExportsTest, DamagedPhotoPrintsAsNoPhotoIsNamedAndKeepsTheRecord)
{
    sheets::Catalogue cat;
    cat.Add({"A-1", "Caneca", "1"});
    {
        // Bytes that pass for a bitmap by their format column but are not one.
        TStatement damage(cat.Store().Database(), "UPDATE Produtos SET Foto = ? WHERE Referencia = 'A-1'");
        // A bitmap file starts with the letters "BM". The text that follows them is no bitmap
        // header, so the damage comes to light when the picture is decoded.
        damage.BindBlob(1, std::string("BM not really a bitmap"));
        damage.Step();
    }
    sheets::Forms forms(&cat.Store());
    ASSERT_NO_THROW(forms.sheet->RlFichaProd->Prepare());
    EXPECT_EQ(forms.sheet->RlFichaProd->Printer()->PageCount(), 1);
    // One entry for the one damaged product, checked before it is indexed.
    ASSERT_EQ(forms.sheet->Problems().size(), 1u);
    EXPECT_EQ(forms.sheet->Problems()[0].Referencia, "A-1");
    EXPECT_NE(forms.sheet->Problems()[0].Message.find("Bitmap image is not valid"), std::string::npos);
    // Reads the catalogue anew, to see that the failure neither removed the product nor emptied
    // its other fields.
    auto products = cat.Store().Products();
    ASSERT_EQ(products->RecordCount(), 1);
    EXPECT_EQ(products->FieldByName("Descricao").AsString(), "Caneca");
}

#if defined(SAMPLE_EXPORT) && defined(DEMO_CATALOGUE)
// Builds a catalogue of four products with one program and exports it with the other, as separate
// processes. Two reports in three formats give the six files listed. The test exists only when the
// build supplies the paths of both programs.
TEST(SheetsTool, ExportsTheSheetsAndTheLetterheadOfADemoCatalogue)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("demo.db");
    const QString out = dir.filePath("out");
    int status = -1;
    sheets::Run(DEMO_CATALOGUE, {db, "4"}, &status);
    ASSERT_EQ(status, 0);
    const std::string listing = sheets::Run(SAMPLE_EXPORT, {"--sheets", db, out, "--only", "pdf,txt,csv"}, &status);
    EXPECT_EQ(status, 0) << listing;
    // The extensions differ in case between the formats, and on a case-sensitive file system the
    // names must match exactly.
    for (const char* name : {"ficha.pdf", "ficha.TXT", "ficha.CSV", "timbrado.pdf", "timbrado.TXT", "timbrado.CSV"})
        EXPECT_TRUE(QFile::exists(out + "/" + name)) << name;
    EXPECT_FALSE(QFile::exists(out + "/ficha.rtf"));  // not asked for
    const std::string pdf = (out + "/ficha.pdf").toStdString();
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "4");
    EXPECT_EQ(ImagePages(pdf).size(), 4u);
    // The sheets are in order of reference, so the second product stands on page 2.
    EXPECT_NE(PageText(pdf, 2).find("MC-0002"), std::string::npos);
}

// The refusal has to come before the tool writes anything: neither the missing database nor the
// output folder may exist afterwards.
TEST(SheetsTool, RefusesAMissingCatalogueWithoutCreatingIt)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("nowhere.db");
    int status = -1;
    sheets::Run(SAMPLE_EXPORT, {"--sheets", db, dir.filePath("out")}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
}

// The tool's whole output: status, standard output and standard error.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Unlike sheets::Run as used above, this keeps standard error apart from standard output, so that
// a test can search the messages alone. It waits up to 120,000 ms, two minutes. A crash is
// returned as -1, which matches neither of the statuses the tests expect.
ToolRun RunSheets(const QString& db, const QString& out)
{
    QProcess p;
    p.start(SAMPLE_EXPORT, {"--sheets", db, out, "--only", "pdf"});
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// The tool goes on after an unreadable photo and writes both files, yet ends with status 1, so
// that a calling script notices that something is missing.
TEST(SheetsTool, AnUnreadablePhotoIsToldOnceAtTheEndAndEverythingElseIsWritten)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("demo.db");
    int status = -1;
    sheets::Run(DEMO_CATALOGUE, {db, "3"}, &status);
    ASSERT_EQ(status, 0);
    {
        // The catalogue is closed at the end of the block, before the tool opens the same file in
        // its own process.
        TCatalogue store(db.toStdString());
        TStatement bad(store.Database(), "UPDATE Produtos SET Foto = x'FFD8FFE000' WHERE Referencia = 'MC-0002'");
        bad.Execute();
    }
    const QString out = dir.filePath("out");
    const ToolRun r = RunSheets(db, out);
    EXPECT_EQ(r.status, 1) << "a partial run is not a success";
    for (const char* name : {"ficha.pdf", "timbrado.pdf"})
        EXPECT_TRUE(QFile::exists(out + "/" + name)) << name;
    const std::string pdf = (out + "/ficha.pdf").toStdString();
    // All three sheets are there, the one with the unreadable photo included.
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "3");
    // Once, though every format generated the sheets again.
    const std::string told = "Produto \"MC-0002\": não foi possível ler a foto";
    // Finding the text first matters: if it were missing, find and rfind would both return npos
    // and the next line would pass. Equal positions of the first and last occurrence mean that it
    // is there exactly once.
    ASSERT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
    // A product whose photo can be read must not be named.
    EXPECT_EQ(r.err.find("MC-0001"), std::string::npos) << r.err;
}

TEST(SheetsTool, AFileThatIsNotACatalogueIsRefusedAndKeptAndAReadOnlyOneExports)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.db");
    {
        QFile f(empty);
        // Opening for writing creates the file with no contents, and the end of the block closes
        // it before the tool runs.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ToolRun r = RunSheets(empty, dir.filePath("out1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Mercalis"), std::string::npos) << r.err;
    // The refused file must stay empty: the tool may not turn it into a new catalogue by creating
    // tables in it.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("out1/ficha.pdf")));

    const QString db = dir.filePath("demo.db");
    int status = -1;
    sheets::Run(DEMO_CATALOGUE, {db, "2"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Keeps every byte from before the run. A comparison of sizes alone would miss a change made
    // in place.
    const QByteArray before = [&] { QFile f(db); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Exporting only reads, so a catalogue without write permission is no error and the status is
    // 0.
    r = RunSheets(db, dir.filePath("out2"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(QFile::exists(dir.filePath("out2/ficha.pdf")));
    QFile after(db);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == before) << "the catalogue was changed";
}
#endif
