// Hostile catalogues: one product with a value another program wrote wrong (a measure
// that is no number, a quantity that is no whole number, a photo that is no picture or is
// cut short, control characters in a text). Every sheet still prints, read back by
// poppler's tools; the product's problem is named by its reference and field, once.
#include "sheet_fixture.h"

#include "base/errors.h"
#include "base/messages.h"
#include "data/database.h"
#include "report/printer.h"
#include "report/rl_export_filter.h"
#include "reports/sheetdata.h"
#include "rlexport/csv_filter.h"
#include "graphics/jpeg.h"
#include "xpexport/settings.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <sstream>

namespace {

// Giving the same number as first and last page limits the text to that page. The layout option
// keeps a value and its unit on one line, which a search for "700 ml" relies on.
std::string PageText(const std::string& pdf, int page)
{
    const QString n = QString::number(page);
    return sheets::Run("pdftotext", {"-layout", "-f", n, "-l", n, QString::fromStdString(pdf), "-"});
}

std::vector<int> ImagePages(const std::string& pdf)
{
    std::istringstream lines(sheets::Run("pdfimages", {"-list", QString::fromStdString(pdf)}));
    std::vector<int> pages;
    std::string line;
    for (int row = 0; std::getline(lines, line);)
        if (++row > 2 && !line.empty())
            pages.push_back(std::stoi(line));
    return pages;
}

// A plain blue photo encoded in memory, giving a whole JPEG file that a case can then cut short.
std::string JpegBytes()
{
    TBitmap bitmap(60, 40, pf24bit);
    bitmap.Canvas().Brush().SetColor(clBlue);
    bitmap.Canvas().FillRect(Rect(0, 0, 60, 40));
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return std::string(out.View());
}

// A file that cannot be opened gives an empty string, just as an empty file does, so the caller
// checks for that before it looks at the bytes.
std::string ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// 96 pixels per inch: the centre of the photo's box on a page image.
QPoint PhotoCentre()
{
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 105.305 mm across gives 398
    // and 185.08 mm down gives 700.
    auto px = [](double mm) { return int(mm * 96.0 / 25.4 + 0.5); };
    return {px(12.7 + 2.12 + 180.97 / 2), px(12.7 + 10.85 + 105.04 + 112.98 / 2)};
}

// One row of the case table: how to spoil B-2, and what its sheet and the problem list must then
// show.
struct BadValue {
    const char* name;
    const char* sql;  // run on B-2's row; ?1 is `blob` when given
    // Empty when the SQL has no parameter; nothing is bound then.
    std::string blob;
    const char* field;     // the label the problem names; null: no problem
    // True expects a white photo box and the word "fotos" in the message instead of the field's
    // label.
    bool photo;
    const char* absent;    // what B-2's page must not show
};

// Swaps in a message service that records instead of showing boxes, for the length of each test.
// The old service is put back before the check, while the recording one still exists, so no
// pointer to a destroyed member stays installed.
class BadProducts : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetMessageService(&messages); }
    void TearDown() override
    {
        SetMessageService(previous_);
        EXPECT_TRUE(messages.shown.empty()) << "a message box would stop the run";
    }
    TRecordingMessageService messages;

private:
    IMessageService* previous_ = nullptr;
};

}  // namespace

// The spoiled product stands between two good ones, so pages 1 and 3 show that neither the sheet
// before it nor the one after it suffers. Each case builds its own catalogue and forms, so no
// problem carries over from the case before.
TEST_F(BadProducts, OneBadValuePrintsEmptyAndEverySheetStillPrints)
{
    const std::string jpeg = JpegBytes();
    // As the first version of the store allowed, before the quantity rule.
    const char* kNoQuantityRule =
        "DROP TRIGGER ProdutosQuantidadeInteira; DROP TRIGGER ProdutosQuantidadeInteiraAlterada";
    // The blank quantity is the one case with no problem to name: the sheet leaves the quantity
    // out, as it does for '1.5', but nothing is reported.
    const BadValue cases[] = {
        {"measure with its unit", "UPDATE Produtos SET Conteudo = '12,5 ml' WHERE Referencia = 'B-2'", {},
         "Conteúdo", false, "ml"},
        {"quantity with decimals", "UPDATE Produtos SET Quantidade = '1.5' WHERE Referencia = 'B-2'", {},
         "Quantidade por caixa master", false, "unidades"},
        {"blank quantity", "UPDATE Produtos SET Quantidade = '' WHERE Referencia = 'B-2'", {}, nullptr, false,
         "unidades"},
        {"photo that is no picture", "UPDATE Produtos SET Foto = ?1 WHERE Referencia = 'B-2'",
         "GIF89a\x01\x00\x01\x00", "Foto", true, nullptr},
        {"JPEG cut in its header", "UPDATE Produtos SET Foto = ?1, FotoFormato = 'JPEG' WHERE Referencia = 'B-2'",
         jpeg.substr(0, 120), "Foto", true, nullptr},
        {"bitmap cut short", "UPDATE Produtos SET Foto = ?1 WHERE Referencia = 'B-2'",
         sheets::PhotoBytes(clGreen).substr(0, 2000), "Foto", true, nullptr},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.name);
        sheets::Catalogue cat;
        cat.FillCompany();
        cat.Add({"A-1", "Caneca", "1", true, clRed}, {{"Conteudo", "350"}, {"Quantidade", "6"}});
        cat.Add({"B-2", "Xícara", "2", true, clLime}, {{"Conteudo", "90"}, {"Quantidade", "12"}});
        cat.Add({"C-3", "Travessa", "3", true, clBlue}, {{"Conteudo", "700"}, {"Quantidade", "2"}});
        // This has to come before the update below, which writes quantities the rule is there to
        // refuse. Cases that leave the quantity alone run without the triggers too.
        cat.Store().Database().Exec(kNoQuantityRule);
        {
            // The inner block destroys the statement before the forms start reading the same
            // store.
            TStatement bad(cat.Store().Database(), c.sql);
            if (!c.blob.empty())
                bad.BindBlob(1, c.blob);
            bad.Execute();
        }
        sheets::Forms forms(&cat.Store());
        const std::string pdf = cat.Path("fichas.pdf");
        ASSERT_NO_THROW(ExportReport(*forms.sheet->RlFichaProd, XpPDFFilterClass(), pdf));
        EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "3");
        // The page images: B-2's photo box is white when its photo could not be read.
        ExportReport(*forms.sheet->RlFichaProd, XpBMPFilterClass(), cat.Path("ficha.bmp"));
        // Expected centre colour by page. Only B-2's changes: white when its photo is the bad
        // value, its own lime when another field is.
        const TColor colours[] = {clRed, c.photo ? clWhite : clLime, clBlue};
        for (int page = 1; page <= 3; ++page) {
            // The bitmap export writes one file per page, with a four-digit number before the
            // extension: ficha.bmp becomes ficha0001.bmp for page 1. The fixed "000" holds for
            // pages 1 to 9.
            const QImage image(QString::fromStdString(cat.Path("ficha000" + std::to_string(page) + ".bmp")));
            ASSERT_FALSE(image.isNull());
            const QRgb centre = image.pixel(PhotoCentre());
            // TColor keeps red in its lowest byte and QRgb keeps it above green and blue, so the
            // parts are taken out and put together again. The mask forces the pixel's alpha to
            // 255, which is what qRgb gives.
            EXPECT_EQ(qRgb(GetRValue(colours[page - 1]), GetGValue(colours[page - 1]), GetBValue(colours[page - 1])),
                      centre & 0xFFFFFF | 0xFF000000) << page;
        }
        const std::string page2 = PageText(pdf, 2);
        EXPECT_NE(page2.find("B-2"), std::string::npos);
        EXPECT_NE(page2.find("Xícara"), std::string::npos);
        // The search covers the whole page, so the word must be one that no other text on B-2's
        // sheet contains.
        if (c.absent) {
            EXPECT_EQ(page2.find(c.absent), std::string::npos) << page2;
        }
        EXPECT_NE(PageText(pdf, 3).find("700 ml"), std::string::npos);

        // Named once, though the export generated and drew the sheets more than once.
        const auto& problems = forms.sheet->Problems();
        if (!c.field) {
            EXPECT_TRUE(problems.empty());
            EXPECT_EQ(forms.sheet->ProblemsMessage(), "");
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Referencia, "B-2");
        // The field is held in the ANSI code page and the expected label is UTF-8, so an accented
        // label such as "Conteúdo" matches only after the conversion.
        EXPECT_EQ(AnsiToUtf8(problems[0].Field), c.field);
        EXPECT_EQ(problems[0].Photo, c.photo);
        const std::string message = AnsiToUtf8(forms.sheet->ProblemsMessage());
        EXPECT_NE(message.find("\"B-2\""), std::string::npos) << message;
        // The message speaks of photos as a group, so the label "Foto" is not what to look for
        // there.
        EXPECT_NE(message.find(c.photo ? "fotos" : c.field), std::string::npos) << message;
    }
}

TEST_F(BadProducts, ControlCharactersOfATextNeverReachTheExports)
{
    sheets::Catalogue cat;
    cat.Add({"A-1", "placeholder", "1", true, clRed});
    {
        // Without a WHERE the update reaches every row, which here is the single product just
        // added.
        TStatement bad(cat.Store().Database(), "UPDATE Produtos SET Descricao = ?1, Obs = ?2");
        constexpr char kText[] = "Caneca\0 azul\x01\x1B\x7F!";
        // The explicit length carries the text past its zero byte: all 16 characters are bound,
        // where a plain C string would end after "Caneca". sizeof counts the closing zero too,
        // hence the 1 taken off.
        bad.Bind(1, std::string_view(kText, sizeof kText - 1));
        bad.Bind(2, "a\u0080b");
        bad.Execute();
    }
    sheets::Forms forms(&cat.Store());
    const std::string csv = cat.Path("ficha.csv");
    ExportReport(*forms.sheet->RlFichaProd, FilterClassOf<TRlCommaSeparatedFilter>(), csv);
    const std::string bytes = ReadAll(csv);
    ASSERT_FALSE(bytes.empty());
    // The bytes are read as unsigned so that accented letters, which lie above 0x7F, do not turn
    // negative and fail the test. Line breaks and tabs may appear.
    for (unsigned char b : bytes)
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\t') << int(b);
    // The bytes 0x00, 0x01 and 0x1B vanish with nothing in their place, while 0x7F is kept.
    EXPECT_NE(bytes.find("Caneca azul\x7F!"), std::string::npos);
    // Outside Windows-1252, so "?", not the euro sign of byte 0x80.
    EXPECT_NE(bytes.find("a?b"), std::string::npos);
    EXPECT_EQ(bytes.find('\x80'), std::string::npos);
}

// Both generations run on the same form, so the empty list at the end shows that Prepare itself
// drops the earlier problems.
TEST_F(BadProducts, AGenerationAfterTheFixStartsWithoutTheOldProblems)
{
    sheets::Catalogue cat;
    cat.Add({"A-1", "Caneca", "1", true, clRed});
    TStatement bad(cat.Store().Database(), "UPDATE Produtos SET Largura = 'dez'");
    bad.Execute();
    sheets::Forms forms(&cat.Store());
    forms.sheet->RlFichaProd->Prepare();
    // Checked first, since the empty list at the end would mean nothing if the bad width had never
    // been noticed.
    ASSERT_EQ(forms.sheet->Problems().size(), 1u);
    EXPECT_EQ(AnsiToUtf8(forms.sheet->Problems()[0].Field), "Largura");
    TStatement fix(cat.Store().Database(), "UPDATE Produtos SET Largura = '10'");
    fix.Execute();
    forms.sheet->RlFichaProd->Prepare();
    EXPECT_TRUE(forms.sheet->Problems().empty());
}
