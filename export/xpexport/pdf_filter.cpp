// The PDF writer. The file is written in one pass, front to back (PDF 1.3 reference):
//   header, catalog (1);
//   per page: page object, contents object with its stream, length object, the page's
//   image objects;
//   page tree (2), resources (5), procedure set (4), fonts, document information (3);
//   cross-reference table; trailer.
// Object numbers are handed out as the writer needs them, so the cross-reference table
// is sorted by number at the end. This file follows that order.
#include "xpexport/pdf_filter.h"

#include "base/background.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/numfmt.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/printer.h"
#include "xpexport/settings.h"

#include <QDateTime>
#include <QImage>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kDisplayName = "Adobe Acrobat Document";
constexpr const char* kExtension = "pdf";
constexpr const char* kHeader = "%PDF-1.3";

// Objects with fixed roles.
constexpr int kCatalogObject = 1;
constexpr int kPagesObject = 2;
constexpr int kInfoObject = 3;
constexpr int kProcSetObject = 4;
constexpr int kResourcesObject = 5;
constexpr int kFirstFreeObject = 6;

// Every cross-reference entry is "nnnnnnnnnn ggggg k" CR LF.
constexpr std::size_t kXRefEntrySize = 20;
constexpr int kFreeGeneration = 65535;

// Points per 0.1 mm are 72 / 254.
long double TenthsToPoints(long double v) { return v / 254 * 72; }

TXpPDFSettings& Settings() { return *ExportSettings().PDF(); }

TXpPdfClock& Clock()
{
    static TXpPdfClock clock;
    return clock;
}

// The rich-text printable lives in the printables module above this one; it is known
// here by its class name only.
bool IsRichTextPrintable(const TObject* object)
{
    return object && object->ClassName().find("RichText") != AnsiString::npos;
}

// The font key: the name without blanks, then ",Bold", ",Italic" or ",BoldItalic".
AnsiString FontKey(const TXpFontAttrib& font)
{
    AnsiString key;
    key.reserve(font.FontName.size() + 11);
    for (char c : font.FontName)
        if (c != ' ')
            key += c;
    const bool bold = font.FontStyle.Contains(fsBold);
    const bool italic = font.FontStyle.Contains(fsItalic);
    if (bold || italic)
        key += ',';
    if (bold)
        key += "Bold";
    if (italic)
        key += "Italic";
    return key;
}

// The picture's samples as 8-bit RGB, rows top to bottom without padding, compressed
// with zlib for /FlateDecode.
std::vector<std::uint8_t> FlateRgbSamples(const TBitmap& bitmap)
{
    const QImage rgb = bitmap.Image().convertToFormat(QImage::Format_RGB888);
    const std::size_t rowBytes = std::size_t(rgb.width()) * 3;
    std::vector<std::uint8_t> raw(rowBytes * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(raw.data() + rowBytes * std::size_t(y), rgb.constScanLine(y), rowBytes);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EInvalidGraphic("The picture could not be compressed");
    packed.resize(size);
    return packed;
}

// The encoded data of the last few distinct pictures: a photo placed on many pages (every
// record's own copy of one picture) is encoded once. Matched by every pixel, the bitmap's
// format and the encoding settings, so the bytes are those a fresh encoding gives. Jobs
// share it: a picture another job is encoding is waited for, not encoded again.
class TEncodedPictures {
public:
    using TData = std::shared_ptr<const std::string>;

    // What an encoding is made from: a whole bitmap, or a box of one colour with a picture
    // placed on it (TXpPictureBoxRows).
    struct TKey {
        QImage Pixels;  // shared with the bitmap until either changes
        TPixelFormat Format = pfDevice;
        int Kind = 0;
        int Quality = 0;
        bool Placed = false;
        QSize Box;
        QPoint Offset;
        QRgb Background = 0;

        bool operator==(const TKey& o) const
        {
            return Format == o.Format && Kind == o.Kind && Quality == o.Quality && Placed == o.Placed &&
                   Box == o.Box && Offset == o.Offset && Background == o.Background && Pixels == o.Pixels;
        }
    };

    static TKey KeyOf(const TBitmap& bitmap, int kind, int quality)
    {
        TKey key;
        key.Pixels = bitmap.ToImage();
        key.Format = bitmap.PixelFormat();
        key.Kind = kind;
        key.Quality = quality;
        return key;
    }
    static TKey KeyOf(const TXpPictureBoxRows& rows, int quality)
    {
        TKey key;
        key.Pixels = rows.Picture();
        key.Format = rows.PixelFormat();
        key.Quality = quality;
        key.Placed = true;
        key.Box = QSize(rows.Width(), rows.Height());
        key.Offset = rows.Offset();
        key.Background = rows.Background();
        return key;
    }

    template <class Encode>
    TData Get(TKey key, Encode encode)
    {
        std::size_t hash = SampledHash(key.Pixels);
        if (key.Placed)
            hash = hash * 1000003u ^ std::hash<long long>{}((static_cast<long long>(key.Offset.x()) << 32) ^
                                                            (static_cast<long long>(key.Offset.y()) << 16) ^
                                                            key.Background);
        std::shared_future<TData> known;
        std::promise<TData> made;
        std::uint64_t id = 0;
        {
            std::lock_guard guard(lock_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->Hash == hash && it->Key == key) {
                    entries_.splice(entries_.begin(), entries_, it);
                    known = entries_.front().Data;
                    break;
                }
            if (!known.valid()) {
                id = ++lastId_;
                entries_.push_front({std::move(key), hash, id, made.get_future().share()});
                if (entries_.size() > kKept)
                    entries_.pop_back();
            }
        }
        // The job that encodes it is running, so this wait ends.
        if (known.valid())
            return known.get();
        try {
            TData data = std::make_shared<const std::string>(encode());
            made.set_value(data);
            return data;
        } catch (...) {
            made.set_exception(std::current_exception());
            // A picture that failed is not kept: a later pass tries it afresh.
            std::lock_guard guard(lock_);
            entries_.remove_if([id](const TEntry& e) { return e.Id == id; });
            throw;
        }
    }

private:
    // A few rows spread over the picture tell most pictures apart; a match is confirmed
    // pixel by pixel, so hashing every pixel of every distinct photo would buy nothing.
    static std::size_t SampledHash(const QImage& pixels)
    {
        constexpr int kRows = 16;
        std::size_t h = std::hash<long long>{}((static_cast<long long>(pixels.width()) << 32) | pixels.height());
        const int height = pixels.height();
        const std::size_t rowBytes = std::size_t(pixels.bytesPerLine());
        for (int i = 0; i < kRows && height > 0; ++i) {
            const int y = int(static_cast<long long>(height - 1) * i / (kRows - 1));
            h = h * 1000003u ^ std::hash<std::string_view>{}(
                                   std::string_view(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes));
        }
        return h;
    }

    struct TEntry {
        TKey Key;
        std::size_t Hash;
        std::uint64_t Id;
        std::shared_future<TData> Data;
    };
    static constexpr std::size_t kKept = 4;
    std::mutex lock_;
    std::uint64_t lastId_ = 0;
    std::list<TEntry> entries_;
};

TEncodedPictures& EncodedPictures()
{
    static TEncodedPictures pictures;
    return pictures;
}

bool& PicturesInBackground()
{
    static bool background = true;
    return background;
}

// How many picture objects may be in the making at once: a few per thread keeps every
// thread busy while memory stays flat over any number of pages.
std::size_t MaxPendingPictures() { return std::size_t(std::max(1, 3 * BackgroundThreads())); }

// One image object, made by a job from what it owns: the bitmap drawn already, or the box
// to draw.
struct TImageObjectJob {
    std::shared_ptr<const TBitmap> Drawn;
    TXpPictureBox Box;
    int Width = 0;
    int Height = 0;
    TXpImageFormat Format = ifJPG;
    int Quality = 0;
    int Number = 0;
    int Index = 0;

    std::string operator()() const
    {
        // ifJPG and ifGIF store JPEG data. ifBMP stores the samples as 8-bit RGB
        // compressed with zlib, which every reader decodes through /FlateDecode.
        const bool flateKind = Format == ifBMP;
        TEncodedPictures::TData data;
        // A photo on a plain box is encoded from rows made as they are needed.
        if (!Drawn && !flateKind)
            if (const std::unique_ptr<TXpPictureBoxRows> rows = TXpPictureBoxRows::Of(Box))
                data = EncodedPictures().Get(TEncodedPictures::KeyOf(*rows, Quality), [&] {
                    const std::vector<std::uint8_t> jpeg =
                        TXpExportFilter::EncodeJPEG(*rows, TJPEGQualityRange(Quality));
                    return std::string(jpeg.begin(), jpeg.end());
                });
        if (!data) {
            std::shared_ptr<const TBitmap> bitmap = Drawn;
            if (!bitmap)
                bitmap = TXpExportFilter::DrawPictureBox(Box);
            // The page names the object already, so a box the memory cannot hold ends the pass.
            if (bitmap->Width() != Width || bitmap->Height() != Height)
                throw EInvalidGraphic("The picture of " + IntToStr(Width) + " x " + IntToStr(Height) +
                                      " pixels could not be drawn: not enough memory");
            data = EncodedPictures().Get(TEncodedPictures::KeyOf(*bitmap, flateKind ? 1 : 0, Quality), [&] {
                if (flateKind) {
                    const std::vector<std::uint8_t> flate = FlateRgbSamples(*bitmap);
                    return std::string(flate.begin(), flate.end());
                }
                return std::string(
                    TXpExportFilter::EncodeJPEG(bitmap.get(), Format, TJPEGQualityRange(Quality))->View());
            });
        }
        const char* filter = flateKind ? "/FlateDecode" : "/DCTDecode";
        const AnsiString head = TXpPDFFilter::ObjHeader(Number) + kCrLf + "<<" + kCrLf + "/Type /XObject" + kCrLf +
                                "/Subtype /Image" + kCrLf + "/Name /Img" + IntToStr(Index) + kCrLf + "/Width " +
                                IntToStr(Width) + kCrLf + "/Height " + IntToStr(Height) + kCrLf +
                                "/BitsPerComponent 8" + kCrLf + "/ColorSpace /DeviceRGB" + kCrLf + "/Filter " +
                                filter + kCrLf + "/Length " + IntToStr(std::int64_t(data->size())) + kCrLf + ">>" +
                                kCrLf + "stream" + kCrLf;
        const AnsiString tail = AnsiString(kCrLf) + "endstream" + kCrLf + "endobj" + kCrLf;
        std::string object;
        object.reserve(head.size() + data->size() + tail.size());
        object += head;
        object += *data;
        object += tail;
        return object;
    }
};

}  // namespace

// ---- The byte writer behind PdfFile ------------------------------------------------------

bool SetPdfPicturesInBackground(bool background)
{
    return std::exchange(PicturesInBackground(), background);
}

TPendingBytes& TPendingBytes::operator=(TPendingBytes&& other)
{
    if (this != &other) {
        Wait();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

TPendingBytes::~TPendingBytes() { Wait(); }

void TPendingBytes::Wait()
{
    if (bytes_.valid())
        bytes_.wait();
}

bool TPendingBytes::Ready() const
{
    return bytes_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TPdfFileWriter::TPdfFileWriter(const FilePath& fileName)
    : file_(std::make_unique<TReplacingFileStream>(fileName)), maxPending_(MaxPendingPictures())
{
    buffer_.reserve(kBufferSize);
}

// Bytes still buffered or pending here belong to a pass that failed or was cancelled;
// they are dropped (the pending pieces once their jobs are over), and the old file stays.
TPdfFileWriter::~TPdfFileWriter() = default;

std::int64_t TPdfFileWriter::OffsetOf(const TPdfPlace& place) const
{
    if (place.Piece < 0 || std::size_t(place.Piece) >= pieceEnds_.size())
        throw std::logic_error("PDF offset asked before its piece was written");
    return pieceEnds_[std::size_t(place.Piece)] + place.Within;
}

void TPdfFileWriter::Append(std::string_view bytes)
{
    since_ += std::int64_t(bytes.size());
    if (pending_.empty()) {
        Write(bytes);
        return;
    }
    pending_.back().After.append(bytes);
    held_ += bytes.size();
    while (held_ > kMaxHeldBytes && !pending_.empty())
        WriteOldest();
}

void TPdfFileWriter::AppendPending(TPendingBytes bytes)
{
    pending_.push_back({std::move(bytes), {}});
    ++pieces_;
    since_ = 0;
    // What is done goes out now; beyond the bound, the oldest is waited for.
    while (!pending_.empty() && (pending_.size() > maxPending_ || pending_.front().Bytes.Ready()))
        WriteOldest();
}

void TPdfFileWriter::Finish()
{
    while (!pending_.empty())
        WriteOldest();
}

void TPdfFileWriter::WriteOldest()
{
    TPiece& piece = pending_.front();
    const std::string bytes = piece.Bytes.Take();
    Write(bytes);
    pieceEnds_.push_back(offset_);
    Write(piece.After);
    held_ -= piece.After.size();
    pending_.pop_front();
}

void TPdfFileWriter::Write(std::string_view bytes)
{
    offset_ += std::int64_t(bytes.size());
    if (buffer_.size() + bytes.size() > kBufferSize) {
        Flush();
        if (bytes.size() > kBufferSize) {
            file_->WriteString(bytes);
            return;
        }
    }
    buffer_.append(bytes);
}

void TPdfFileWriter::Flush()
{
    if (!buffer_.empty()) {
        file_->WriteString(buffer_);
        buffer_.clear();
    }
}

void TPdfFileWriter::Close()
{
    Finish();
    Flush();
    file_->Commit();
    file_.reset();
}

// ---- Clock and dates ---------------------------------------------------------------------

TXpPdfClock SetPdfClock(TXpPdfClock clock)
{
    TXpPdfClock previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

TXpDateTime SystemLocalTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

int SystemStandardBias()
{
    // Seconds east of UTC without daylight saving; the bias counts the other way.
    const int east = QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTime());
    return -east / 60;
}

AnsiString PdfTimeZoneSuffix(int Bias)
{
    const int magnitude = Bias < 0 ? -Bias : Bias;
    AnsiString s = Bias > 0 ? "-" : "+";
    s += IntToStrPadded(magnitude / 60, 2);
    s += '\'';
    s += IntToStrPadded(magnitude % 60, 2);
    s += '\'';
    return s;
}

AnsiString PdfCreationDate(const TXpDateTime& Time, int Bias)
{
    return "D:" + IntToStrPadded(Time.Year, 4) + IntToStrPadded(Time.Month, 2) +
           IntToStrPadded(Time.Day, 2) + IntToStrPadded(Time.Hour, 2) +
           IntToStrPadded(Time.Minute, 2) + IntToStrPadded(Time.Second, 2) +
           PdfTimeZoneSuffix(Bias);
}

// ---- Names, units, numbers, strings --------------------------------------------------------

TXpPDFFilter::~TXpPDFFilter() = default;

AnsiString TXpPDFFilter::GetFileExtension() { return kExtension; }
AnsiString TXpPDFFilter::GetDisplayName() { return kDisplayName; }

long double TXpPDFFilter::ConvertX(long double Value) { return TenthsToPoints(Value); }

long double TXpPDFFilter::ConvertY(long double Value)
{
    const long double v = TenthsToPoints(Value);
    return PageHeight != 0 ? PageHeight - v : v;
}

TFloatRect TXpPDFFilter::ConvertRect(const TFloatRect& R)
{
    return FloatRect(ConvertX(R.X), ConvertY(R.Y), ConvertX(R.Width), TenthsToPoints(R.Height));
}

void TXpPDFFilter::ConvertSize(const TSize& Extent, long double& Width, long double& Height)
{
    const TXpExportSettings& settings = ExportSettings();
    Width = settings.PixelsPerUnitX != 0 ? ConvertX(Extent.cx / settings.PixelsPerUnitX) : 0;
    Height = settings.PixelsPerUnitY != 0 ? TenthsToPoints(Extent.cy / settings.PixelsPerUnitY) : 0;
}

AnsiString TXpPDFFilter::FormatNumber(long double Value)
{
    AnsiString text = FormatFixed(Value, 4);
    const char* sep = std::localeconv()->decimal_point;
    if (sep && *sep && std::strcmp(sep, ".") != 0)
        text = ReplaceAllIgnoreCase(text, sep, ".");
    return text;
}

AnsiString TXpPDFFilter::EscapeText(const AnsiString& Text)
{
    // One pass gives what replacing "\\" first and then the parentheses gives.
    AnsiString s;
    s.reserve(Text.size() + 8);
    for (char c : Text) {
        if (c == '\\' || c == '(' || c == ')')
            s += '\\';
        s += c;
    }
    return s;
}

// ---- Objects -------------------------------------------------------------------------------

int TXpPDFFilter::NewObject() { return ++LastObject; }

AnsiString TXpPDFFilter::ObjHeader(int Number) { return IntToStr(Number) + " 0 obj"; }
AnsiString TXpPDFFilter::ObjRef(int Number) { return IntToStr(Number) + " 0 R"; }

void TXpPDFFilter::AddXRef(const TPdfPlace& Place, int Number) { XRefList.push_back({Place, Number}); }

void TXpPDFFilter::WriteObject(const AnsiString& Body, int Number, bool Close)
{
    WriteObjectText(Body.find(kCrLf) != AnsiString::npos ? Dictionary(Body) : Body, Number, Close);
}

AnsiString TXpPDFFilter::Dictionary(const AnsiString& Body)
{
    return "<<" + AnsiString(kCrLf) + Body + kCrLf + ">>";
}

void TXpPDFFilter::WriteObjectText(const AnsiString& Body, int Number, bool Close)
{
    AnsiString text = ObjHeader(Number);
    text += kCrLf;
    text += Body;
    text += kCrLf;
    if (Close) {
        text += "endobj";
        text += kCrLf;
    }
    AddXRef(PdfFile->Here(), Number);
    PdfFile->Append(text);
}

AnsiString TXpPDFFilter::XRefEntry(std::int64_t Offset, int Generation, char Kind)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10lld %.5d %c", static_cast<long long>(Offset), Generation, Kind);
    return buf;
}

TMemoryStream& TXpPDFFilter::Content() { return static_cast<TMemoryStream&>(*OutStream); }

// Drops the file and every buffer; after a write error the pass is over for this writer.
void TXpPDFFilter::Release()
{
    // Jobs in flight are waited for as their pieces go.
    PagePictures.clear();
    PdfFile.reset();
    OutStream.reset();
    FontList.clear();
    lastText_ = {};
    ImageList.clear();
    PagePictures.clear();
    XRefList.clear();
    pageOpen_ = false;
}

// ---- Header and catalog --------------------------------------------------------------------

void TXpPDFFilter::BeginDocument()
{
    try {
        PdfFile = std::make_unique<TPdfFileWriter>(BaseName);
        OutStream = std::make_unique<TMemoryStream>();
    } catch (...) {
        // Reported once; the pass goes on without output.
        Release();
        ReportCreateFailure();
        return;
    }
    FontList.clear();
    lastText_ = {};
    ImageList.clear();
    PagePictures.clear();
    XRefList.clear();
    KidsText.clear();
    LastObject = kFirstFreeObject - 1;
    pageOpen_ = false;
    pagesWritten_ = 0;
    try {
        PdfFile->Append(AnsiString(kHeader) + kCrLf);
        WriteObject("/Type /Catalog" + AnsiString(kCrLf) + "/Pages " + ObjRef(kPagesObject),
                    kCatalogObject, true);
    } catch (...) {
        Release();
        Aborted = true;
        throw;
    }
}

// ---- A page: its numbers, its content ------------------------------------------------------

void TXpPDFFilter::BeginPage()
{
    if (Aborted || !PdfFile)
        return;
    // A page left open (no ClosePage came) is finished, so its reserved objects exist.
    if (pageOpen_)
        ClosePage();
    PagePictures.clear();
    Content().Clear();
    PageObject = NewObject();
    ContentsObject = NewObject();
    KidsText += " " + ObjRef(PageObject);
    LengthObject = NewObject();
    pageOpen_ = true;
}

void TXpPDFFilter::WriteText(const AnsiString& Text, const TXpTextRec& Item)
{
    if (!OutStream)
        return;
    TXpTextRec item = Item;
    if (item.Alignment == taRightJustify)
        item.X = item.X - item.Width - 2;
    else if (item.Alignment == taCenter)
        item.X = item.X - item.Width / 2 - 1;

    // The font list only grows, so the last font's index stays right.
    TLastText& last = lastText_;
    const int style = int(item.Font.FontStyle.Bits());
    if (last.FontIndex < 0 || last.FontStyle != style || last.FontName != item.Font.FontName) {
        const AnsiString key = FontKey(item.Font);
        int fontIndex = -1;
        for (std::size_t i = 0; i < FontList.size(); ++i)
            if (AnsiSameText(FontList[i].Key, key)) {
                fontIndex = int(i);
                break;
            }
        if (fontIndex < 0) {
            FontList.push_back({key, NewObject()});
            fontIndex = int(FontList.size()) - 1;
        }
        last.FontName = item.Font.FontName;
        last.FontStyle = style;
        last.FontIndex = fontIndex;
    }
    const int fontIndex = last.FontIndex;
    if (last.Color != item.Font.FontColor) {
        last.ColorText = ColorToPdfRgb(item.Font.FontColor);
        last.Color = item.Font.FontColor;
    }
    const AnsiString& color = last.ColorText;

    // Appended piece by piece into a buffer that keeps its room from text to text.
    AnsiString& block = last.Block;
    block.clear();
    block += "BT";
    block += kCrLf;
    block += color;
    block += " rg";
    block += kCrLf;
    block += "/F";
    block += IntToStr(fontIndex);
    block += ' ';
    block += IntToStr(item.Font.FontSize);
    block += " Tf";
    block += kCrLf;
    block += FormatNumber(item.X);
    block += ' ';
    block += FormatNumber(item.Y - item.Height + 1);
    block += " Td (";
    block += Text;
    block += ") Tj";
    block += kCrLf;
    block += "ET";
    if (item.Font.FontStyle.Contains(fsUnderline))
        block += kCrLf + color + " RG" + kCrLf + DecorationLine(false, item);
    if (item.Font.FontStyle.Contains(fsStrikeOut))
        block += kCrLf + color + " RG" + kCrLf + DecorationLine(true, item);

    if (LabelMode && LabelLines) {
        LabelLines->Add(block);
        return;
    }
    block += kCrLf;
    OutStream->WriteString(block);
}

AnsiString TXpPDFFilter::DecorationLine(bool StrikeOut, const TXpTextRec& Item)
{
    long double t = static_cast<long double>(Item.Font.FontSize) / 10;
    long double y;
    if (!StrikeOut) {
        y = Item.Y - 2 * t + 1;
    } else {
        t = t / 2;
        y = Item.Y + Item.Height / 5;
    }
    y = y - Item.Height + 1;
    if (t < 1)
        t = 1;
    return FormatNumber(t) + " w" + kCrLf + FormatNumber(Item.X) + " " + FormatNumber(y) + " m" +
           kCrLf + FormatNumber(Item.X + Item.Width) + " " + FormatNumber(y) + " l" + kCrLf + "S";
}

AnsiString TXpPDFFilter::PdfFrameBlock(const TRlFrame* Frame, const TFloatRect& R)
{
    if (!Frame || !Frame->DrawsAnySide())
        return {};
    AnsiString s = kCrLf + IntToStr(Frame->Width()) + " w" + kCrLf + ColorToPdfRgb(Frame->Color()) +
                   " RG";
    const AnsiString left = FormatNumber(R.X);
    const AnsiString right = FormatNumber(R.X + R.Width);
    const AnsiString top = FormatNumber(R.Y);
    const AnsiString bottom = FormatNumber(R.Y - R.Height);
    if (FrameHasAllSides(Frame)) {
        s += kCrLf + left + " " + bottom + " " + FormatNumber(R.Width) + " " + FormatNumber(R.Height) +
             " re" + kCrLf + "S";
        return s;
    }
    auto segment = [&](const AnsiString& x1, const AnsiString& y1, const AnsiString& x2,
                       const AnsiString& y2) {
        s += kCrLf + x1 + " " + y1 + " m" + kCrLf + x2 + " " + y2 + " l" + kCrLf + "S";
    };
    if (Frame->DrawTop())
        segment(left, top, right, top);
    if (Frame->DrawRight())
        segment(right, top, right, bottom);
    if (Frame->DrawBottom())
        segment(right, bottom, left, bottom);
    if (Frame->DrawLeft())
        segment(left, bottom, left, top);
    return s;
}

void TXpPDFFilter::WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
                            bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup)
{
    AnsiString fill;
    if (Filled)
        fill = "0 w" + AnsiString(kCrLf) + ColorToPdfRgb(Color) + " rg" + kCrLf + FormatNumber(R.X) +
               " " + FormatNumber(R.Y - R.Height) + " " + FormatNumber(R.Width) + " " +
               FormatNumber(R.Height) + " re" + kCrLf + "f";
    Markup = "q" + AnsiString(kCrLf) + fill + PdfFrameBlock(Frame, R) + kCrLf + "Q";
}

// ---- Pictures ---------------------------------------------------------------------------------

void TXpPDFFilter::FindReusableImage(TObject* AObject, bool& UniqueImage, int& ReuseImageIndex)
{
    UniqueImage = UniqueImage || dynamic_cast<TRlDBImage*>(AObject) != nullptr;
    ReuseImageIndex = -1;
    const TXpExportSettings& settings = ExportSettings();
    if (settings.OnEncodeGraphic.Assigned())
        settings.OnEncodeGraphic(this, AObject, UniqueImage, ReuseImageIndex);
    if (UniqueImage) {
        ReuseImageIndex = -1;
        return;
    }
    if (ReuseImageIndex == -1) {
        for (std::size_t i = 0; i < ImageList.size(); ++i)
            if (ImageList[i].Source == AObject) {
                ReuseImageIndex = int(i);
                break;
            }
    } else if (ReuseImageIndex < -1 || ReuseImageIndex >= int(ImageList.size())) {
        ReuseImageIndex = -1;
    }
}

void TXpPDFFilter::WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R,
                                bool UniqueImage, AnsiString& Markup)
{
    Markup.clear();
    // Pictures belong to a page: outside one there is nothing to place them on.
    if (!Settings().ExportImages() || !PdfFile || !pageOpen_)
        return;
    int index = -1;
    FindReusableImage(Control, UniqueImage, index);
    auto* printable = dynamic_cast<TRlPrintable*>(Control);
    const bool framed = printable && !IsRichTextPrintable(Control);
    if (index != -1) {
        Markup = PlaceImage(index, R, framed ? &printable->Frame() : nullptr, framed);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Graphic)) {
        Markup = WriteImageObject(bitmap, R, Control, true);
    } else if (Graphic) {
        // Any other graphic is drawn onto a bitmap of its own size first.
        TBitmap bitmap(Graphic->Width(), Graphic->Height(), Settings().ImagePixelFormat());
        bitmap.SetImage(Graphic->ToImage());
        Markup = WriteImageObject(&bitmap, R, Control, true);
    } else if (printable) {
        const TXpPictureBox box = PictureBoxOf(printable, Settings().ImagePixelFormat());
        if (box.DrawsAnywhere) {
            Markup = WriteImageObject(box, R, Control, true);
        } else {
            const std::unique_ptr<TBitmap> bitmap = DrawPictureBox(box);
            Markup = WriteImageObject(bitmap.get(), R, Control, true);
        }
    }
}

void TXpPDFFilter::WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup)
{
    Markup.clear();
    if (!Shape || !PdfFile || !pageOpen_)
        return;
    bool unique = false;
    int index = -1;
    FindReusableImage(Shape, unique, index);
    if (index != -1) {
        Markup = PlaceImage(index, R, nullptr, false);
        return;
    }
    const std::unique_ptr<TBitmap> bitmap = ShapeBitmap(Shape, Settings().ImagePixelFormat());
    Markup = WriteImageObject(bitmap.get(), R, Shape, false);
}

AnsiString TXpPDFFilter::WriteImageObject(const TBitmap* Bitmap, const TFloatRect& R,
                                          TObject* AObject, bool DrawFrame)
{
    // A picture without pixels makes no image a reader accepts.
    if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0)
        return {};
    // The job gets a copy of its own; the pixels are shared until either side draws.
    return StartImageObject(std::make_shared<const TBitmap>(*Bitmap), nullptr, Bitmap->Width(),
                            Bitmap->Height(), R, AObject, DrawFrame);
}

AnsiString TXpPDFFilter::WriteImageObject(const TXpPictureBox& Box, const TFloatRect& R,
                                          TObject* AObject, bool DrawFrame)
{
    if (Box.Width <= 0 || Box.Height <= 0)
        return {};
    return StartImageObject(nullptr, &Box, Box.Width, Box.Height, R, AObject, DrawFrame);
}

AnsiString TXpPDFFilter::StartImageObject(std::shared_ptr<const TBitmap> Drawn, const TXpPictureBox* Box,
                                          int Width, int Height, const TFloatRect& R, TObject* AObject,
                                          bool DrawFrame)
{
    const TXpImageFormat format = Settings().ExportImageFormat();
    const int number = NewObject();
    const int index = int(ImageList.size());

    TImageObjectJob job;
    job.Drawn = std::move(Drawn);
    if (Box)
        job.Box = *Box;
    job.Width = Width;
    job.Height = Height;
    job.Format = format;
    job.Quality = format == ifBMP ? 0 : int(Settings().JPEGQuality());
    job.Number = number;
    job.Index = index;
    std::future<std::string> object;
    if (PicturesInBackground()) {
        object = RunInBackground(std::move(job));
    } else {
        std::packaged_task<std::string()> here(std::move(job));
        object = here.get_future();
        here();
    }
    ImageList.push_back({number, AObject});
    PagePictures.push_back({number, TPendingBytes(std::move(object))});

    AnsiString placement;
    auto* printable = dynamic_cast<TRlPrintable*>(AObject);
    if (printable && !IsRichTextPrintable(AObject))
        placement = PlaceImage(index, R, &printable->Frame(), DrawFrame);
    else
        placement = PlaceImage(index, R, nullptr, false);
    NotifyEncodeGraphicDone(this, AObject, index);
    return placement;
}

AnsiString TXpPDFFilter::PlaceImage(int Index, const TFloatRect& R, const TRlFrame* Frame,
                                    bool DrawFrame)
{
    AnsiString s = "q" + AnsiString(kCrLf) + FormatNumber(R.Width) + " 0 0 " + FormatNumber(R.Height) +
                   " " + FormatNumber(R.X) + " " + FormatNumber(R.Y - R.Height) + " cm" + kCrLf +
                   "/Img" + IntToStr(Index) + " Do" + kCrLf + "Q";
    if (DrawFrame)
        s += PdfFrameBlock(Frame, R);
    return s;
}

// ---- Page end: page object, contents, length, the page's images --------------------------------

void TXpPDFFilter::ClosePage()
{
    if (PageNo == 0 || Aborted || !PdfFile || !pageOpen_)
        return;
    try {
        WriteOpenPage();
    } catch (...) {
        Release();
        Aborted = true;
        throw;
    }
}

void TXpPDFFilter::WriteOpenPage()
{
    if (!BandBuffer.empty())
        OutStream->WriteString(BandBuffer);
    BandBuffer.clear();
    BandOpen = false;

    WriteObject("/Type /Page" + AnsiString(kCrLf) + "/Parent " + ObjRef(kPagesObject) + kCrLf +
                    "/Contents " + ObjRef(ContentsObject),
                PageObject, true);
    WriteObject("<< /Length " + ObjRef(LengthObject) + " >>", ContentsObject, false);

    PdfFile->Append(AnsiString("stream") + kCrLf);
    // Nothing pending comes between the two places, so their distance is the length.
    const TPdfPlace streamStart = PdfFile->Here();
    PdfFile->Append(Content().View());
    if (PageFrame && PageFrame->DrawsAnySide()) {
        const TFloatRect inside = FloatRect(MarginLeft, PageHeight - MarginTop,
                                            PageWidth - MarginLeft - MarginRight,
                                            PageHeight - MarginTop - MarginBottom);
        PdfFile->Append("q" + AnsiString(kCrLf) + PdfFrameBlock(PageFrame.get(), inside) + kCrLf +
                        "Q" + kCrLf);
    }
    const std::int64_t streamLength = PdfFile->Here().Within - streamStart.Within;
    PdfFile->Append(AnsiString("endstream") + kCrLf + "endobj" + kCrLf);
    WriteObject(IntToStr(streamLength), LengthObject, true);

    // The page's image objects follow, each as its job finishes it.
    for (TPagePicture& picture : PagePictures) {
        AddXRef(PdfFile->Here(), picture.Number);
        PdfFile->AppendPending(std::move(picture.Object));
    }

    // Memory holds one page at a time.
    Content().Clear();
    PagePictures.clear();
    pageOpen_ = false;
    ++pagesWritten_;
}

// ---- Document end: page tree, resources, procedure set, fonts, information, xref, trailer ------

void TXpPDFFilter::EndDocument()
{
    if (Aborted || !PdfFile)
        return;
    // A pass the user cancelled keeps the old file.
    if (PassCancelled()) {
        Release();
        return;
    }
    try {
        // A pass that ends inside a page: that page is finished like any other.
        if (pageOpen_)
            WriteOpenPage();
        const TXpPdfClock& clock = Clock();
        const int bias = clock.StandardBias ? clock.StandardBias() : SystemStandardBias();
        if (!KidsText.empty() && KidsText.front() == ' ')
            KidsText.erase(0, 1);

        // /Count names the pages written, which is the page count of every pass that
        // was not cancelled.
        WriteObject("/Type /Pages" + AnsiString(kCrLf) + "/Count " + IntToStr(pagesWritten_) +
                        kCrLf + "/MediaBox [0 0 " + FormatNumber(PageWidth) + " " +
                        FormatNumber(PageHeight) + "]" + kCrLf + "/Kids [" + KidsText + "]" +
                        kCrLf + "/Resources " + ObjRef(kResourcesObject),
                    kPagesObject, true);

        AnsiString resources;
        if (!FontList.empty()) {
            resources += "/Font <<" + AnsiString(kCrLf);
            for (std::size_t i = 0; i < FontList.size(); ++i)
                resources += "/F" + IntToStr(std::int64_t(i)) + " " + ObjRef(FontList[i].Number) + kCrLf;
            resources += ">>" + AnsiString(kCrLf);
        }
        resources += "/ProcSet " + ObjRef(kProcSetObject);
        if (!ImageList.empty()) {
            resources += kCrLf + AnsiString("/XObject <<");
            for (std::size_t i = 0; i < ImageList.size(); ++i)
                resources += kCrLf + AnsiString("/Img") + IntToStr(std::int64_t(i)) + " " +
                             ObjRef(ImageList[i].Number);
            resources += " >>";
        }
        // Always a dictionary, also when the procedure set is all it holds.
        WriteObjectText(Dictionary(resources), kResourcesObject, true);

        WriteObject(Settings().ExportImages() ? "[/PDF /Text /ImageC]" : "[/PDF /Text]",
                    kProcSetObject, true);
        WriteFontObjects();
        WriteInformation(bias);
        WriteCrossReference();
        PdfFile->Close();
    } catch (...) {
        Release();
        Aborted = true;
        throw;
    }
    Release();
}

void TXpPDFFilter::WriteFontObjects()
{
    for (std::size_t i = 0; i < FontList.size(); ++i)
        WriteObject("/Type /Font" + AnsiString(kCrLf) + "/Subtype /TrueType" + kCrLf + "/Name /F" +
                        IntToStr(std::int64_t(i)) + kCrLf + "/BaseFont /" + FontList[i].Key + kCrLf +
                        "/Encoding /WinAnsiEncoding",
                    FontList[i].Number, true);
}

void TXpPDFFilter::WriteInformation(int bias)
{
    const TXpPdfClock& clock = Clock();
    const TXpDateTime now = clock.Now ? clock.Now() : SystemLocalTime();
    const TXpPDFSettings& settings = Settings();
    WriteObject("/Author (" + EscapeText(settings.Author()) + ")" + kCrLf + "/CreationDate (" +
                    PdfCreationDate(now, bias) + ")" + kCrLf + "/Keywords (" +
                    EscapeText(settings.Keywords()) + ")" + kCrLf + "/Creator (" +
                    EscapeText(settings.Creator()) + ")" + kCrLf + "/Title (" +
                    EscapeText(DocumentTitle) + ")" + kCrLf + "/Producer (XpFilters V" +
                    kXpPackVersion + " for Relato (" + kXpWebAddress + "))",
                kInfoObject, true);
}

void TXpPDFFilter::WriteCrossReference()
{
    // Every picture is in the file first, so every offset is known.
    PdfFile->Finish();
    const std::int64_t xrefOffset = PdfFile->Offset();
    // Entries by object number, whatever order the objects took in the file.
    std::vector<std::int64_t> offsets(std::size_t(LastObject) + 1, 0);
    for (const TObjectPlace& place : XRefList)
        if (place.Number > 0 && place.Number <= LastObject)
            offsets[std::size_t(place.Number)] = PdfFile->OffsetOf(place.Place);

    AnsiString text;
    text.reserve(32 + kXRefEntrySize * (std::size_t(LastObject) + 1));
    text += "xref" + AnsiString(kCrLf) + "0 " + IntToStr(LastObject + 1) + kCrLf;
    text += XRefEntry(0, kFreeGeneration, 'f') + kCrLf;
    // Every number given out has been written (an open page is finished first).
    for (std::size_t k = 1; k < offsets.size(); ++k)
        text += XRefEntry(offsets[k], 0, 'n') + kCrLf;
    PdfFile->Append(text);

    PdfFile->Append("trailer" + AnsiString(kCrLf) + "<<" + kCrLf + "/Root " + ObjRef(kCatalogObject) +
                    kCrLf + "/Info " + ObjRef(kInfoObject) + kCrLf + "/Size " +
                    IntToStr(LastObject + 1) + kCrLf + ">>" + kCrLf + "startxref" + kCrLf +
                    IntToStr(xrefOffset) + kCrLf + "%%EOF");
}

TRlExportFilterClass XpPDFFilterClass() { return FilterClassOf<TXpPDFFilter>(); }
