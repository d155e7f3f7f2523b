// Metafile page files read back by the metafile readers Debian ships: the report's
// Windows-1252 texts, its pictures and the page size at another zoom must reach them.
#include "frame_fixture.h"
#include "page_report.h"

#include "base/files.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/picture.h"
#include "xpexport/image_filters.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

std::vector<std::uint8_t> Bytes(const AnsiString& name)
{
    TMemoryStream m;
    m.LoadFromFile(name);
    return m.Bytes();
}

std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
}

int I16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::int16_t(b[at] | b[at + 1] << 8); }

class MetafilePages : public FreshExportSettings {
protected:
    QTemporaryDir dir;
    AnsiString Path(const std::string& name) const { return QStringToAnsi(dir.path()) + "/" + name; }

    // The reader's SVG of a page file ("" after a failure, which is reported).
    std::string Svg(const std::string& page)
    {
        const AnsiString svg = Path(page + ".svg");
        const bool emf = page.size() > 4 && page.substr(page.size() - 4) == ".emf";
        QProcess p;
        if (emf)
            p.start("emf2svg-conv", {"-i", AnsiToQString(Path(page)), "-o", AnsiToQString(svg)});
        else
            p.start("wmf2svg", {"-o", AnsiToQString(svg), AnsiToQString(Path(page))});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << page << ": reader failed: " << p.readAllStandardError().toStdString();
            return "";
        }
        const auto b = Bytes(svg);
        return std::string(b.begin(), b.end());
    }
};

// A 1252 text with letters that Latin-1 lacks (euro, en dash, curly quotes) and accents.
constexpr char kText1252[] = "Pre\xE7o \x80 12 \x96 \x93novo\x94";

TEST_F(MetafilePages, Windows1252TextReachesTheReadersAsItsOwnCharacters)
{
    TPageReport pages({kText1252});
    ExportReport(pages.Report(), XpFilterClassOf(fkEMF), Path("t.emf"));
    ExportReport(pages.Report(), XpFilterClassOf(fkWMF), Path("t.wmf"));
    // The enhanced metafile holds UTF-16: the reader's UTF-8 shows the real characters.
    EXPECT_THAT(Svg("t0001.emf"), HasSubstr("Pre\xC3\xA7o \xE2\x82\xAC 12 \xE2\x80\x93 \xE2\x80\x9Cnovo\xE2\x80\x9D"));
    // The Windows metafile holds the report's bytes unchanged.
    const auto wmf = Bytes(Path("t0001.wmf"));
    const std::string raw(wmf.begin(), wmf.end());
    EXPECT_THAT(raw, HasSubstr(kText1252));
    EXPECT_THAT(Svg("t0001.wmf"), HasSubstr("novo"));
}

TEST_F(MetafilePages, APictureOfThePageIsDrawnByTheReadersWhereItStands)
{
    TPageReport pages({"Foto"});
    TBitmap picture(40, 20, pf24bit);
    picture.Canvas().Brush().SetColor(clRed);
    picture.Canvas().FillRect(Rect(0, 0, 40, 20));
    TRlImage image(nullptr);
    image.SetParent(pages.band.get());
    image.SetBounds(500, 0, 106, 53);  // 0.1 mm: paper (600, 100), about 40 x 20 pixels
    image.Picture().SetGraphic(&picture);
    pages.Report().Prepare();
    ExportReport(pages.Report(), XpFilterClassOf(fkEMF), Path("f.emf"));
    ExportReport(pages.Report(), XpFilterClassOf(fkWMF), Path("f.wmf"));

    // Paper (600, 100) in 0.1 mm is pixel (227, 38) at 96 per inch.
    const QRegularExpression emfImage(R"re(<image width="([0-9.]+)" height="([0-9.]+)" x="([0-9.]+)" y="([0-9.]+)")re");
    const auto m = emfImage.match(QString::fromStdString(Svg("f0001.emf")));
    ASSERT_TRUE(m.hasMatch()) << "no picture in the enhanced metafile";
    EXPECT_NEAR(m.captured(1).toDouble(), 40, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 20, 0.5);
    EXPECT_NEAR(m.captured(3).toDouble(), 227, 0.5);
    EXPECT_NEAR(m.captured(4).toDouble(), 38, 0.5);

    // libwmf scales the page into its own units: compare with the page's width.
    const std::string wsvg = Svg("f0001.wmf");
    const QRegularExpression wmfImage(R"re(<image x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)")re");
    const QRegularExpression wmfPage(R"re(<svg width="([0-9.]+)" height="([0-9.]+)")re");
    const auto wi = wmfImage.match(QString::fromStdString(wsvg));
    const auto wp = wmfPage.match(QString::fromStdString(wsvg));
    ASSERT_TRUE(wi.hasMatch()) << "no picture in the Windows metafile";
    ASSERT_TRUE(wp.hasMatch());
    const double scale = wp.captured(1).toDouble() / 794.0;
    EXPECT_NEAR(wi.captured(1).toDouble() / scale, 227, 1.5);
    EXPECT_NEAR(wi.captured(2).toDouble() / scale, 38, 1.5);
    EXPECT_NEAR(wi.captured(3).toDouble() / scale, 40, 1.5);
    EXPECT_NEAR(wi.captured(4).toDouble() / scale, 20, 1.5);
}

TEST_F(MetafilePages, AtZoomTwoHundredTheMetafileTakesThePageSizeInPixelsAndThePageStaysUnscaled)
{
    struct Case {
        int zoom;
        int w, h;
    };
    // Round(2100 / (254 / 96) * zoom / 100) x Round(2970 / (254 / 96) * zoom / 100)
    const std::vector<Case> cases{{100, 794, 1123}, {200, 1587, 2245}, {50, 397, 561}};
    for (const auto& c : cases) {
        TPageReport pages({"Pagina Um"});
        pages.Report().SetZoom(c.zoom);
        const std::string z = std::to_string(c.zoom);
        ExportReport(pages.Report(), XpFilterClassOf(fkEMF), Path("z" + z + ".emf"));
        ExportReport(pages.Report(), XpFilterClassOf(fkWMF), Path("z" + z + ".wmf"));
        const auto emf = Bytes(Path("z" + z + "0001.emf"));
        ASSERT_GT(emf.size(), 40u);
        // EMR_HEADER's frame: the picture's size in 0.01 mm, inclusive (its bounds are
        // those of the drawing, which at a small zoom reaches past the picture).
        EXPECT_NEAR(I32(emf, 32) + 1, c.w * 2540.0 / 96, 1.5) << z;
        EXPECT_NEAR(I32(emf, 36) + 1, c.h * 2540.0 / 96, 1.5) << z;
        const auto wmf = Bytes(Path("z" + z + "0001.wmf"));
        ASSERT_GT(wmf.size(), 22u);
        // The placeable header's box, in units of 96 per inch.
        EXPECT_EQ(I16(wmf, 10) - I16(wmf, 6), c.w) << z;
        EXPECT_EQ(I16(wmf, 12) - I16(wmf, 8), c.h) << z;
        EXPECT_EQ(wmf[14] | wmf[15] << 8, 96) << z;
        // The page picture is drawn unscaled: its text stands where it stands at 100.
        const QRegularExpression text(R"re(<text[^>]* x="([0-9.]+)" y="([0-9.]+)"[^>]*>\s*<!\[CDATA\[Pagina Um)re");
        const auto m = text.match(QString::fromStdString(Svg("z" + z + "0001.emf")));
        ASSERT_TRUE(m.hasMatch()) << z;
        EXPECT_NEAR(m.captured(1).toDouble(), 113, 1.0) << z;  // paper x 300 (0.1 mm)
    }
}

} // namespace
