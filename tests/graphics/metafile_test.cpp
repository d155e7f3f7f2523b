/*
 * Records drawings through TMetafileCanvas, saves them as EMF or WMF, and checks the resulting
 * bytes field by field. EmfRecords and WmfRecords split the saved bytes into records with their
 * offsets, and the tests read fields at fixed distances from those offsets. SamplePage supplies
 * the common drawing, with switches for the white background and for the file type. Two tests hand
 * the files to external converters and are skipped where the tool is not installed. The playback
 * tests leave the file formats aside and look at the recorded list or at the pixels it draws.
 */
#include "graphics/bitmap.h"
#include "graphics/metafile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <map>

namespace {

// Assembles little-endian bytes one at a time, so the offset needs no alignment and the host's
// byte order does not matter. The bounds are the caller's concern: at + 3 must lie inside the
// data.
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
           (std::uint32_t(d[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}
std::int32_t I32(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return std::int32_t(U32(d, at));
}

std::vector<std::uint8_t> Save(const TMetafile& mf)
{
    TMemoryStream s;
    mf.SaveToStream(s);
    return s.Bytes();
}

// Offset counts from the start of the file and Size is in bytes, including the 8 bytes of type and
// size.
struct EmfRecord {
    std::uint32_t Type;
    std::size_t Offset;
    std::uint32_t Size;
};

// Walks the records, checking each size stays inside the file.
std::vector<EmfRecord> EmfRecords(const std::vector<std::uint8_t>& d)
{
    std::vector<EmfRecord> out;
    std::size_t at = 0;
    while (at + 8 <= d.size()) {
        std::uint32_t type = U32(d, at), size = U32(d, at + 4);
        // These are EXPECT checks because ASSERT can only be used in functions returning void. The
        // break below does the stopping: a size of 0 would otherwise keep the walk on the same
        // record for ever.
        EXPECT_GE(size, 8u);
        EXPECT_EQ(size % 4, 0u);
        EXPECT_LE(at + size, d.size());
        if (size < 8 || at + size > d.size())
            break;
        out.push_back({type, at, size});
        at += size;
    }
    // Trailing bytes that form no record, or an early break, leave at short of the end and fail
    // here.
    EXPECT_EQ(at, d.size());
    return out;
}

// Words counts 16-bit units, so a record takes Words * 2 bytes.
struct WmfRecord {
    std::uint16_t Function;
    std::size_t Offset;
    std::uint32_t Words;
};

std::vector<WmfRecord> WmfRecords(const std::vector<std::uint8_t>& d)
{
    std::vector<WmfRecord> out;
    // Records start after the 22-byte placeable header and the 18-byte standard header, at byte
    // 40.
    std::size_t at = 22 + 18;
    while (at + 6 <= d.size()) {
        std::uint32_t words = U32(d, at);
        // The smallest record is 3 words: two for the size and one for the function number.
        EXPECT_GE(words, 3u);
        if (words < 3 || at + words * 2 > d.size())
            break;
        out.push_back({U16(d, at + 4), at, words});
        at += words * 2;
    }
    EXPECT_EQ(at, d.size());
    return out;
}

constexpr std::uint32_t EMR_HEADER = 1, EMR_EOF = 14, EMR_CREATEBRUSHINDIRECT = 39, EMR_RECTANGLE = 43,
                        EMR_EXTTEXTOUTW = 84, EMR_STRETCHDIBITS = 81, EMR_ELLIPSE = 42, EMR_LINETO = 54,
                        EMR_SELECTOBJECT = 37, EMR_DELETEOBJECT = 40, EMR_CREATEPEN = 38,
                        EMR_EXTCREATEFONTINDIRECTW = 82;

// A page like the report engine draws: a frame, a line, an ellipse, text, a picture.
TMetafile SamplePage(bool fillWhite, bool enhanced)
{
    TMetafile mf;
    mf.SetSize(794, 1123);
    mf.SetEnhanced(enhanced);
    {
        TMetafileCanvas c(mf);
        if (fillWhite) {
            c.Brush().SetColor(clWhite);
            c.Brush().SetStyle(bsSolid);
            c.FillRect(Rect(0, 0, 794, 1123));
        }
        c.Brush().SetStyle(bsClear);
        c.Pen().SetColor(clNavy);
        c.Rectangle(40, 40, 754, 200);
        c.MoveTo(40, 220);
        c.LineTo(754, 220);
        c.Brush().SetColor(clYellow);
        c.Ellipse(100, 300, 200, 360);
        c.Brush().SetStyle(bsClear);
        c.Font().SetName("Arial");
        c.Font().SetSize(10);
        c.Font().SetColor(clBlack);
        c.TextOut(60, 60, "Ficha do Produto");
        c.Font().SetStyle({fsBold});
        // The text is given as single Windows-1252 bytes. The EMF must turn them into UTF-16,
        // while the WMF keeps them as they are.
        c.TextOut(60, 90, "Total a\xE7\xFAcar");  // "Total açúcar"
        auto photo = std::make_shared<TBitmap>(30, 20);
        photo->Canvas().Brush().SetColor(clRed);
        photo->Canvas().FillRect(Rect(0, 0, 30, 20));
        c.StretchDraw(Rect(400, 300, 460, 340), std::shared_ptr<const TGraphic>(photo));
    }
    return mf;
}

// Looks the program up in the PATH, so a machine without it skips the test instead of failing it.
bool HasTool(const char* name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

QString RunToSvg(const QString& program, const QStringList& args, const QString& svgPath)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(svgPath);
    // A missing output file gives an empty string, so the caller's search for text fails too.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(MetafileEmf, HeaderDescribesTheFileAndItsRecords)
{
    auto d = Save(SamplePage(true, true));
    auto records = EmfRecords(d);
    // A header and an end record alone make two, so at least one drawing record must lie between
    // them.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().Type, EMR_HEADER);
    EXPECT_EQ(records.back().Type, EMR_EOF);
    EXPECT_EQ(U32(d, 40), 0x464D4520u);            // " EMF"
    EXPECT_EQ(U32(d, 44), 0x00010000u);            // version
    EXPECT_EQ(U32(d, 48), d.size());               // bytes
    EXPECT_EQ(U32(d, 52), records.size());         // records
    // Frame in 0.01 mm: 794 px at 96 per inch is 21008 hundredths of a millimetre.
    EXPECT_EQ(I32(d, 24), 0);
    // 794 * 2540 / 96 = 21007.9, rounded to 21008. The frame includes its last unit, hence the -
    // 1. The height goes the same way: 1123 * 2540 / 96 = 29712.7, giving 29713 - 1.
    EXPECT_EQ(I32(d, 32), 21008 - 1);
    EXPECT_EQ(I32(d, 36), 29713 - 1);
    // Reference device: pixels and millimetres at 96 per inch.
    EXPECT_EQ(I32(d, 72), 1920);
    // 1920 pixels at 96 per inch are 20 inches, which is 508 mm.
    EXPECT_EQ(I32(d, 80), 508);
    // Every handle selected or deleted lies within the handle count.
    std::uint16_t handles = U16(d, 56);
    for (const auto& r : records)
        if (r.Type == EMR_SELECTOBJECT || r.Type == EMR_DELETEOBJECT || r.Type == EMR_CREATEPEN ||
            r.Type == EMR_CREATEBRUSHINDIRECT || r.Type == EMR_EXTCREATEFONTINDIRECTW) {
            // In all five record types the handle is the first field after type and size.
            std::uint32_t h = U32(d, r.Offset + 8);
            // The high bit marks a stock object, which has no place in the file's handle table.
            if ((h & 0x80000000u) == 0) {
                // Index 0 is reserved for the metafile itself, so created objects count from 1.
                EXPECT_GE(h, 1u);
                EXPECT_LT(h, handles);
            }
        }
}

TEST(MetafileEmf, RecordsEveryKindOfDrawing)
{
    // The white fill is left out because it would add a second rectangle record.
    auto d = Save(SamplePage(false, true));
    std::map<std::uint32_t, int> count;
    for (const auto& r : EmfRecords(d))
        ++count[r.Type];
    EXPECT_EQ(count[EMR_RECTANGLE], 1);
    EXPECT_EQ(count[EMR_ELLIPSE], 1);
    EXPECT_EQ(count[EMR_LINETO], 1);
    EXPECT_EQ(count[EMR_EXTTEXTOUTW], 2);
    EXPECT_EQ(count[EMR_STRETCHDIBITS], 1);
    // Two fonts (regular, bold): each created once.
    EXPECT_EQ(count[EMR_EXTCREATEFONTINDIRECTW], 2);
}

TEST(MetafileEmf, TextIsUtf16WithOneAdvancePerCharacter)
{
    TMetafile mf;
    mf.SetSize(200, 50);
    {
        TMetafileCanvas c(mf);
        c.Brush().SetStyle(bsClear);
        c.Font().SetName("Arial");
        c.Font().SetSize(10);
        c.TextOut(5, 7, "Total");
    }
    auto d = Save(mf);
    for (const auto& r : EmfRecords(d)) {
        if (r.Type != EMR_EXTTEXTOUTW)
            continue;
        // The text block follows 8 bytes of type and size, 16 of bounds, 4 of graphics mode and 8
        // of scales: 36 in all.
        std::size_t emrText = r.Offset + 36;
        EXPECT_EQ(I32(d, emrText), 5);
        EXPECT_EQ(I32(d, emrText + 4), 7);
        std::uint32_t chars = U32(d, emrText + 8);
        ASSERT_EQ(chars, 5u);
        // Both offsets count from the start of the record, not of the text block. The advances'
        // offset sits at + 36, after the reference point (8), count (4), string offset (4),
        // options (4) and rectangle (16).
        std::uint32_t offString = U32(d, emrText + 12), offDx = U32(d, emrText + 36);
        std::u16string text;
        for (std::uint32_t i = 0; i < chars; ++i)
            text.push_back(char16_t(U16(d, r.Offset + offString + 2 * i)));
        EXPECT_EQ(text, u"Total");
        // The advances are 32-bit values, one per character, and together they must span the width
        // of the whole string.
        int sum = 0;
        for (std::uint32_t i = 0; i < chars; ++i)
            sum += I32(d, r.Offset + offDx + 4 * i);
        EXPECT_EQ(sum, 27);  // the measured width of "Total" in Arial 10 pt
        return;
    }
    FAIL() << "no text record";
}

TEST(MetafileEmf, WithoutFillThereIsNoWhiteBackgroundRecord)
{
    auto filled = Save(SamplePage(true, true));
    auto bare = Save(SamplePage(false, true));
    // A brush record holds the handle at 8, the style at 12 and the colour at 16.
    auto whiteBrushes = [](const std::vector<std::uint8_t>& d) {
        int n = 0;
        for (const auto& r : EmfRecords(d))
            if (r.Type == EMR_CREATEBRUSHINDIRECT && U32(d, r.Offset + 12) == 0 /*BS_SOLID*/ &&
                U32(d, r.Offset + 16) == 0xFFFFFF)
                ++n;
        return n;
    };
    auto pageSizedRectangles = [](const std::vector<std::uint8_t>& d) {
        int n = 0;
        // The comparison is >= because a fill is saved one pixel larger: the 794 x 1123 page ends
        // at 795 and 1124.
        for (const auto& r : EmfRecords(d))
            if (r.Type == EMR_RECTANGLE && I32(d, r.Offset + 8) == 0 && I32(d, r.Offset + 12) == 0 &&
                I32(d, r.Offset + 16) >= 794 && I32(d, r.Offset + 20) >= 1123)
                ++n;
        return n;
    };
    // The filled page is the control: it shows that both counters can find the background, so the
    // zeros for the bare page mean something.
    EXPECT_EQ(whiteBrushes(filled), 1);
    EXPECT_EQ(pageSizedRectangles(filled), 1);
    EXPECT_EQ(whiteBrushes(bare), 0);
    EXPECT_EQ(pageSizedRectangles(bare), 0);
}

TEST(MetafileEmf, EmptyMetafileIsHeaderAndEof)
{
    TMetafile mf;
    mf.SetSize(10, 10);
    auto d = Save(mf);
    auto records = EmfRecords(d);
    ASSERT_EQ(records.size(), 2u);
    // 108 bytes is the header with both of its extensions, and 20 bytes the end record.
    EXPECT_EQ(d.size(), 108u + 20u);
    // Bounds of nothing: right below left.
    EXPECT_LT(I32(d, 16), I32(d, 8));
}

TEST(MetafileEmf, ReadByAnIndependentConverterWithItsText)
{
    if (!HasTool("emf2svg-conv"))
        GTEST_SKIP() << "emf2svg-conv is not installed";
    // The directory and both files are removed when dir goes out of scope.
    QTemporaryDir dir;
    QString emf = dir.filePath("page.emf"), svg = dir.filePath("page.svg");
    SamplePage(true, true).SaveToFile(QStringToAnsi(emf));
    QString out = RunToSvg("emf2svg-conv", {"-i", emf, "-o", svg}, svg);
    EXPECT_TRUE(out.contains("Ficha do Produto")) << out.left(2000).toStdString();
    // The converter garbles characters beyond ASCII on its own (its UTF-16 decoding); the
    // record's UTF-16 is checked directly above.
    EXPECT_TRUE(out.contains("Total a"));
}

TEST(MetafileWmf, PlaceableHeaderAndChecksum)
{
    auto d = Save(SamplePage(true, false));
    EXPECT_EQ(U32(d, 0), 0x9AC6CDD7u);
    EXPECT_EQ(U16(d, 4), 0);     // handle
    EXPECT_EQ(U16(d, 10), 794);  // right
    EXPECT_EQ(U16(d, 12), 1123);
    EXPECT_EQ(U16(d, 14), 96);   // units per inch
    EXPECT_EQ(U32(d, 16), 0u);
    // The checksum is the XOR of the ten 16-bit words before it, bytes 0 to 19. It is stored in
    // the eleventh word, at byte 20.
    std::uint16_t x = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        x ^= U16(d, i);
    EXPECT_EQ(U16(d, 20), x);
    // META_HEADER: size in words excludes the placeable header.
    EXPECT_EQ(U16(d, 22 + 2), 9);
    EXPECT_EQ(U16(d, 22 + 4), 0x0300);
    // The size field counts words from the standard header onward, so the 22 placeable bytes are
    // taken off before comparing.
    EXPECT_EQ(U32(d, 22 + 6) * 2, d.size() - 22);
    auto records = WmfRecords(d);
    ASSERT_FALSE(records.empty());
    // Function 0 ends the file and has no parameters, so it is just the 3 words of size and
    // function.
    EXPECT_EQ(records.back().Function, 0x0000);
    EXPECT_EQ(records.back().Words, 3u);
    std::uint32_t maxWords = 0;
    for (const auto& r : records)
        maxWords = std::max(maxWords, r.Words);
    // The header declares the longest record, which readers may use to size their buffer.
    EXPECT_EQ(U32(d, 22 + 12), maxWords);
    // Objects never reach beyond the declared table.
    std::uint16_t objects = U16(d, 22 + 10);
    // 0x012D selects an object and 0x01F0 deletes one. Their single parameter, the table index,
    // follows 4 bytes of size and 2 of function. Indexes start at 0, so the highest one allowed is
    // objects - 1.
    for (const auto& r : records)
        if (r.Function == 0x012D || r.Function == 0x01F0)
            EXPECT_LT(U16(d, r.Offset + 6), objects);
}

TEST(MetafileWmf, TextIsWindows1252Bytes)
{
    auto d = Save(SamplePage(false, false));
    // The search runs over the raw file, so it passes only if the characters are stored as
    // consecutive single bytes.
    std::string all(d.begin(), d.end());
    EXPECT_NE(all.find("Total a\xE7\xFAcar"), std::string::npos);
    int textRecords = 0;
    // 0x0A32 is the extended text output record, expected once for each of the page's two TextOut
    // calls.
    for (const auto& r : WmfRecords(d))
        if (r.Function == 0x0A32)
            ++textRecords;
    EXPECT_EQ(textRecords, 2);
}

TEST(MetafileWmf, ReadByAnIndependentConverterWithItsText)
{
    if (!HasTool("wmf2svg"))
        GTEST_SKIP() << "wmf2svg is not installed";
    QTemporaryDir dir;
    QString wmf = dir.filePath("page.wmf"), svg = dir.filePath("page.svg");
    SamplePage(true, false).SaveToFile(QStringToAnsi(wmf));
    QString out = RunToSvg("wmf2svg", {"-o", svg, wmf}, svg);
    EXPECT_TRUE(out.contains("Ficha do Produto")) << out.left(2000).toStdString();
}

TEST(MetafilePlayback, DrawsLikeTheCanvasItRecorded)
{
    // Taking the base TCanvas lets the same calls run on a bitmap and on a recording canvas, so
    // any difference in pixels comes from recording or playback.
    auto drawOn = [](TCanvas& c) {
        c.Brush().SetColor(clWhite);
        c.FillRect(Rect(0, 0, 120, 80));
        c.Pen().SetColor(clBlue);
        c.Pen().SetWidth(2);
        c.Brush().SetColor(clLime);
        c.Rectangle(5, 5, 60, 40);
        c.Pen().SetWidth(1);
        c.Brush().SetStyle(bsClear);
        c.Ellipse(60, 10, 110, 50);
        c.MoveTo(0, 70);
        c.LineTo(119, 60);
        c.Font().SetName("Arial");
        c.Font().SetSize(10);
        c.Font().SetColor(clRed);
        c.TextOut(10, 45, "Total");
        c.Brush().SetColor(clYellow);
        c.TextRect(Rect(70, 55, 100, 75), 72, 57, "Clipped text");
    };
    TBitmap direct(120, 80);
    drawOn(direct.Canvas());

    TMetafile mf;
    mf.SetSize(120, 80);
    {
        TMetafileCanvas c(mf);
        drawOn(c);
    }
    TBitmap played(120, 80);
    played.Canvas().Draw(0, 0, mf);

    // Counting first gives one failure with the number of wrong pixels, not up to 9600 separate
    // messages.
    int differing = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            if (direct.Pixel(x, y) != played.Pixel(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
    // And something was drawn: the red text and the lime fill.
    EXPECT_EQ(played.Pixel(20, 20), clLime);
}

TEST(MetafilePlayback, NestedMetafileDrawnAtItsSizeIsCopiedMoved)
{
    TMetafile page;
    page.SetSize(50, 50);
    {
        TMetafileCanvas c(page);
        c.Brush().SetColor(clRed);
        c.FillRect(Rect(10, 10, 20, 20));
    }
    TMetafile outer;
    outer.SetSize(100, 100);
    {
        TMetafileCanvas c(outer);
        c.Draw(5, 5, page);
    }
    // One record, and of the fill type, shows that the inner drawing was copied in rather than
    // kept as a nested picture. Drawing at (5, 5) moves the fill from 10..20 to 15..25.
    ASSERT_EQ(outer.Records().size(), 1u);
    const auto& fill = std::get<TMetaFillRect>(outer.Records()[0]);
    EXPECT_EQ(fill.Rect, Rect(15, 15, 25, 25));
}

TEST(MetafilePlayback, OnePictureOnManyPagesIsHeldOnce)
{
    auto photo = std::make_shared<const TBitmap>(8, 8);
    TMetafile a, b;
    for (TMetafile* mf : {&a, &b}) {
        mf->SetSize(100, 100);
        TMetafileCanvas c(*mf);
        c.StretchDraw(Rect(0, 0, 50, 50), std::shared_ptr<const TGraphic>(photo));
    }
    // Comparing addresses, not contents, is what proves that both pages refer to one bitmap in
    // memory.
    EXPECT_EQ(std::get<TMetaPicture>(a.Records()[0]).Graphic.get(),
              std::get<TMetaPicture>(b.Records()[0]).Graphic.get());
}

TEST(MetafilePlayback, PlayScalesFromTheOrigin)
{
    TMetafile mf;
    mf.SetSize(10, 10);
    {
        TMetafileCanvas c(mf);
        c.Brush().SetColor(clBlue);
        c.FillRect(Rect(2, 2, 4, 4));
    }
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // At scale 2 the fill from 2 up to 4 covers pixels 4 to 7. The checks below take the first and
    // last pixel inside and the nearest ones outside, at 3 and 8.
    mf.Play(p, 2.0);
    p.end();
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(7, 7), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 255, 255));
}

TEST(MetafileEmf, ObjectsAreReplacedNotPiledUp)
{
    TMetafile mf;
    mf.SetSize(400, 400);
    {
        TMetafileCanvas c(mf);
        // The colours and the font size change at different rhythms (every 2, 3 and 4 rounds), so
        // the objects are replaced in varying combinations.
        for (int i = 0; i < 50; ++i) {
            c.Pen().SetColor(i % 2 ? clRed : clBlue);
            c.Brush().SetColor(i % 3 ? clYellow : clAqua);
            c.Font().SetSize(8 + i % 4);
            c.Rectangle(i, i, i + 10, i + 10);
            c.TextOut(i, i, "x");
        }
    }
    auto d = Save(mf);
    // Handle 0 is the metafile; then at most a pen, a brush and a font at a time, plus the
    // one being created before the old one is deleted.
    EXPECT_LE(U16(d, 56), 5);
    int created = 0, deleted = 0;
    for (const auto& r : EmfRecords(d)) {
        if (r.Type == EMR_CREATEPEN || r.Type == EMR_CREATEBRUSHINDIRECT || r.Type == EMR_EXTCREATEFONTINDIRECTW)
            ++created;
        if (r.Type == EMR_DELETEOBJECT)
            ++deleted;
    }
    // Equal counts mean that the objects still in use at the end are deleted as well before the
    // file closes.
    EXPECT_EQ(created, deleted);
}

TEST(MetafileEmf, FillRectIsANullPenRectangleOnePixelLarger)
{
    TMetafile mf;
    mf.SetSize(50, 50);
    {
        TMetafileCanvas c(mf);
        c.Brush().SetColor(clRed);
        c.FillRect(Rect(5, 6, 20, 30));
    }
    auto d = Save(mf);
    bool nullPen = false;
    for (const auto& r : EmfRecords(d)) {
        // 0x80000008 is the stock null pen. The records are walked in file order, so the flag is
        // set only if the selection comes before the rectangle.
        if (r.Type == EMR_SELECTOBJECT && U32(d, r.Offset + 8) == 0x80000008u)
            nullPen = true;
        if (r.Type == EMR_RECTANGLE) {
            EXPECT_TRUE(nullPen);
            EXPECT_EQ(I32(d, r.Offset + 8), 5);
            EXPECT_EQ(I32(d, r.Offset + 12), 6);
            // Without a pen, GDI's rectangle stops one pixel short on the right and bottom. A fill
            // up to 20 and 30 is therefore written with edges 21 and 31, while left and top stay
            // as given.
            EXPECT_EQ(I32(d, r.Offset + 16), 21);
            EXPECT_EQ(I32(d, r.Offset + 20), 31);
            return;
        }
    }
    FAIL() << "no rectangle";
}
