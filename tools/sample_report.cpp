/*
 * Builds a small product catalogue report in memory and supplies its records without a database.
 * The report builder creates the data set, attaches it to the report and lays out bands whose data
 * controls name its fields. Reading a field computes the value from the current record number, and
 * the photo field goes on to the picture code, which assembles a BMP image from cached grey
 * drawings. Moving to another record drops the held photo, so pictures don't pile up as the report
 * runs.
 */
#include "sample_report.h"

#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/printables.h"
#include "xpctrls/xpctrls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// TColor keeps red in its low byte, so each seed adds 16 to red and carries into green when red
// overflows: seed 1 gives 0x00A05030, seed 14 gives 0x00A05100.
TColor SampleBackground(int seed) { return TColor(0x00A05020 + seed * 0x000010); }

} // namespace

// The background fill must come before the ellipse, which would otherwise be painted over. At 24
// bits a row takes 360 bytes, already a multiple of four.
std::string DrawnSamplePictureBytes(TColor background)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(120, 80);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetColor(background);
    c.FillRect(Rect(0, 0, 120, 80));
    c.Brush().SetColor(clYellow);
    c.Pen().SetColor(clBlack);
    c.Ellipse(30, 10, 90, 70);
    TMemoryStream m;
    bmp.SaveToStream(m);
    return std::string(m.View());
}

std::string SamplePictureBytes(int seed)
{
    const TColor background = SampleBackground(seed);
    // The channel split below covers only three bytes, so a colour that reaches the top byte is
    // drawn whole. From seed 1 upwards that first happens at 391,934.
    if (background & 0xFF000000)
        return DrawnSamplePictureBytes(background);
    // Drawing each record's picture took a fifth of a long run. The disc blends into the
    // background one colour channel at a time, so each channel of a pixel is that channel
    // of the picture drawn on a grey of the background's value there: at most 256 grey
    // pictures are drawn, once.
    static std::vector<std::string> greys(256);
    // An empty entry means not drawn yet. The vector keeps its size, so references returned
    // earlier stay valid while later calls fill other entries.
    auto grey = [](int v) -> const std::string& {
        std::string& bytes = greys[std::size_t(v)];
        if (bytes.empty())
            bytes = DrawnSamplePictureBytes(RGB(v, v, v));
        return bytes;
    };
    const int r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
    const std::string& reds = grey(r);
    const std::string& greens = grey(g);
    const std::string& blues = grey(b);
    // A copy, so the cached grey stays intact; its red bytes are already right. For seed 1 the red
    // comes from grey 48, the green from grey 80 and the blue from grey 160.
    std::string out = reds;
    // A 24-bit file: rows of blue, green, red from the pixel data offset on, 120 pixels a
    // row and so no padding.
    const std::size_t start = std::uint8_t(out[10]) | std::uint8_t(out[11]) << 8 |
                              std::uint8_t(out[12]) << 16 | std::size_t(std::uint8_t(out[13])) << 24;
    char* pixels = out.data();
    const char* blue = blues.data();
    const char* green = greens.data();
    // The three files share size and layout, so one index finds the same pixel in each.
    for (std::size_t i = start; i + 2 < out.size(); i += 3) {
        pixels[i] = blue[i];
        pixels[i + 1] = green[i + 1];
    }
    return out;
}

namespace {

template <class T>
T* Add(TRlReport* report, TRlReportControl* parent)
{
    auto* p = new T(report);
    p->SetParent(parent);
    return p;
}

TRlLabel* Label(TRlReport* r, TRlBand* band, const char* text, long double left, long double top,
                long double width, TAlignment align, int size = 10, bool autoSize = false)
{
    auto* l = Add<TRlLabel>(r, band);
    l->SetCaption(text);
    l->SetAlignment(align);
    l->SetAutoSize(autoSize);
    l->SetWordWrap(true);
    l->Font().SetName("Arial");
    l->Font().SetSize(size);
    l->SetBoundsMM(left, top, width, 6);
    return l;
}

} // namespace

// Doesn't clamp: stepping past the last record is what makes Eof true. With no records, record 1
// is already past the end.
void TSampleDataSet::SetRecord(int record)
{
    record_ = record;
    photo_.clear();
}

// Keep these names in step with the ones FieldText answers.
bool TSampleDataSet::HasField(const AnsiString& name) const
{
    return AnsiSameText(name, "Codigo") || AnsiSameText(name, "Nome") || AnsiSameText(name, "Foto");
}

AnsiString TSampleDataSet::FieldText(const AnsiString& name) const
{
    if (Eof() || record_ < 1)
        return {};
    if (AnsiSameText(name, "Codigo"))
        return "P" + std::to_string(1000 + record_);
    // The literal is split after \xFA because a hex escape swallows every hex digit that follows,
    // and the "ca" of "car" would join it.
    if (AnsiSameText(name, "Nome"))
        return "Produto n\xBA " + std::to_string(record_) + " \x96 a\xE7\xFA" "car & caf\xE9";
    if (AnsiSameText(name, "Foto")) {
        // Repeated reads of one record's photo reuse these bytes until SetRecord clears them.
        if (photo_.empty())
            photo_ = SamplePictureBytes(record_);
        return photo_;
    }
    return {};
}

TSampleReport BuildSampleReport(int records)
{
    TSampleReport s;
    s.report = std::make_unique<TRlReport>();
    TRlReport* r = s.report.get();
    r->SetName("Amostra");
    r->SetReportTitle("Relat\xF3rio de amostra");
    r->SetShowProgress(false);
    r->Font().SetName("Arial");
    r->Font().SetSize(10);

    s.data = std::make_unique<TSampleDataSet>(records);
    // The report gets a plain pointer while the result owns the data set, so keep both while the
    // report is in use. Returning the struct leaves the heap object where it is.
    r->SetDataSet(s.data.get());

    auto* title = Add<TRlBand>(r, r);
    title->SetBandType(rbTitle);
    title->SetHeightMM(14);
    auto* t = Label(r, title, "Cat\xE1logo de Produtos", 0, 2, 184, taCenter, 16);
    t->Font().SetStyle(TFontStyles{fsBold, fsUnderline});

    auto* header = Add<TRlBand>(r, r);
    header->SetBandType(rbPageHeader);
    header->SetHeightMM(10);
    header->Frame().SetDrawBottom(true);
    // The three labels carry characters special to RTF (backslash, braces), HTML (angle brackets,
    // ampersand, quotes) and semicolon-separated text.
    Label(r, header, "Esquerda (a) \\ {b}", 0, 2, 60, taLeftJustify);
    Label(r, header, "Centro <c> & \"d\"", 62, 2, 60, taCenter);
    Label(r, header, "Direita; fim", 124, 2, 60, taRightJustify);

    auto* detail = Add<TRlBand>(r, r);
    detail->SetBandType(rbDetail);
    detail->SetHeightMM(60);
    detail->SetColor(clWhite);
    detail->SetForceNewPage(true); // one record a page, so PAGES means pages
    auto* code = Add<TRlDBText>(r, detail);
    code->SetDataField("Codigo");
    code->Font().SetName("Arial");
    code->Font().SetSize(12);
    code->Font().SetStyle(TFontStyles{fsBold});
    code->SetBoundsMM(0, 2, 40, 6);
    auto* name = Add<TRlDBText>(r, detail);
    name->SetDataField("Nome");
    name->SetAutoSize(false);
    name->Font().SetName("Times New Roman");
    name->Font().SetSize(11);
    name->SetBoundsMM(45, 2, 90, 6);
    auto* wrapped = Label(r, detail,
                          "Uma descri\xE7\xE3o longa que n\xE3o cabe numa linha s\xF3 e por isso "
                          "quebra em tr\xEAs linhas dentro da caixa estreita do r\xF3tulo.",
                          0, 12, 60, taLeftJustify, 9);
    wrapped->SetAutoSize(false);
    // Replaces the 6 mm height Label gives: three lines of 9 point type need at least 9.5 mm.
    wrapped->SetBoundsMM(0, 12, 60, 15);
    auto* box = Add<TRlShape>(r, detail);
    box->SetShape(rlsRectangle);
    box->Pen().SetColor(clNavy);
    box->Brush().SetColor(TColor(0x00E0F0FF));
    box->SetBoundsMM(70, 12, 40, 20);
    auto* disc = Add<TRlShape>(r, detail);
    disc->SetShape(rlsCircle);
    disc->Pen().SetColor(clRed);
    disc->SetBoundsMM(115, 12, 20, 20);
    // Hands its picture to the document writers, as the product photo does.
    auto* photo = Add<TXpDBImage>(r, detail);
    photo->SetDataField("Foto");
    photo->SetCenter(true);
    // Ends at 184 mm, the same right edge as the title and the header labels, and at 50 mm down,
    // inside the 60 mm band.
    photo->SetBoundsMM(140, 10, 44, 40);

    auto* footer = Add<TRlBand>(r, r);
    footer->SetBandType(rbPageFooter);
    footer->SetHeightMM(10);
    footer->Frame().SetDrawTop(true);
    Label(r, footer, "Mercalis \xA9 amostra", 0, 2, 80, taLeftJustify, 8);
    return s;
}
