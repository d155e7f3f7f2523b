#pragma once
// The PDF writer: one PDF 1.3 file per export pass, written front to back without seeking
// back. A page's content is collected in memory while the page is open and written when it
// closes, followed by its image objects, which background jobs draw and encode meanwhile;
// the shared objects, the cross-reference table and the trailer follow at the end. Lengths
// are points, with the vertical axis flipped.
#include "xpexport/document_filter.h"

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMemoryStream;
class TReplacingFileStream;
class TRlFrame;

// A local date and time as the information dictionary writes it.
struct TXpDateTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// Where CreationDate comes from. Empty members use the system: the local time, and the
// time zone's standard bias (minutes to add to local time to get UTC, daylight saving
// left out). Tests install fixed values so whole files compare byte for byte.
struct TXpPdfClock {
    std::function<TXpDateTime()> Now;
    std::function<int()> StandardBias;
};
// Installs a clock and returns the previous one.
TXpPdfClock SetPdfClock(TXpPdfClock clock);
TXpDateTime SystemLocalTime();
int SystemStandardBias();
// "-03'00'" for a bias of 180, "+05'30'" for -330, "+00'00'" for 0.
AnsiString PdfTimeZoneSuffix(int Bias);
// "D:yyyymmddhhnnss" followed by the time-zone suffix.
AnsiString PdfCreationDate(const TXpDateTime& Time, int Bias);

// Picture objects are made by background jobs unless this is off (tests compare the two);
// returns the previous choice.
bool SetPdfPicturesInBackground(bool background);

// Bytes a background job is making. Dropping it waits for the job, so no job outlives the
// pass that started it.
class TPendingBytes {
public:
    explicit TPendingBytes(std::future<std::string> bytes) : bytes_(std::move(bytes)) {}
    TPendingBytes(TPendingBytes&&) = default;
    TPendingBytes& operator=(TPendingBytes&& other);
    ~TPendingBytes();

    bool Ready() const;
    // Waits; raises what the job raised.
    std::string Take() { return bytes_.get(); }

private:
    void Wait();
    std::future<std::string> bytes_;
};

// A place in the file: Within bytes after the end of the Piece-th pending piece (0: the
// file's start). Its offset is known once that piece is written.
struct TPdfPlace {
    int Piece = 0;
    std::int64_t Within = 0;
};

// The file writer behind PdfFile: appends bytes through a buffer and counts every byte,
// so object offsets come from here and never from asking the file. A piece whose bytes a
// job is still making holds back what follows it; pieces go out in order as soon as the
// ones before them are done.
class TPdfFileWriter {
public:
    // Creates the file, under a temporary name until Close puts it in place of an old one
    // (EFCreateError).
    explicit TPdfFileWriter(const FilePath& fileName);
    ~TPdfFileWriter();
    TPdfFileWriter(const TPdfFileWriter&) = delete;
    TPdfFileWriter& operator=(const TPdfFileWriter&) = delete;

    TPdfPlace Here() const { return {pieces_, since_}; }
    // The offset of a place whose pieces are written (after Finish, every place's).
    std::int64_t OffsetOf(const TPdfPlace& place) const;
    // The offset of the end; every piece must be written.
    std::int64_t Offset() const { return OffsetOf(Here()); }
    void Append(std::string_view bytes);
    // Raises the error of a piece before it that failed.
    void AppendPending(TPendingBytes bytes);
    // Waits for every pending piece and writes it.
    void Finish();
    void Flush();
    // Finishes, flushes, closes and puts the file in place; a failing write raises here,
    // never silently.
    void Close();

private:
    struct TPiece {
        TPendingBytes Bytes;
        std::string After;  // appended behind it meanwhile
    };
    void WriteOldest();
    void Write(std::string_view bytes);

    static constexpr std::size_t kBufferSize = 1 << 16;
    // What may wait behind pending pieces before the oldest is waited for.
    static constexpr std::size_t kMaxHeldBytes = 8 << 20;
    std::unique_ptr<TReplacingFileStream> file_;
    std::string buffer_;
    std::int64_t offset_ = 0;  // bytes written out (or buffered)
    std::deque<TPiece> pending_;
    std::size_t held_ = 0;
    std::size_t maxPending_ = 1;
    int pieces_ = 0;
    std::int64_t since_ = 0;
    // Where each written piece's own bytes end; [0] is the file's start.
    std::vector<std::int64_t> pieceEnds_{0};
};

class TXpPDFFilter : public TXpDocumentFilter {
public:
    using TXpDocumentFilter::TXpDocumentFilter;
    ~TXpPDFFilter() override;

    AnsiString ClassName() const override { return "TXpPDFFilter"; }

    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    void ClosePage() override;
    void BeginPage() override;
    void WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R, bool UniqueImage,
                      AnsiString& Markup) override;
    void WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup) override;
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled, bool LabelBox,
                  bool FixedHeight, bool FixedWidth, AnsiString& Markup) override;
    TFloatRect ConvertRect(const TFloatRect& R) override;
    void ConvertSize(const TSize& Extent, long double& Width, long double& Height) override;
    // "\" becomes "\\", then "(" becomes "\(" and ")" becomes "\)".
    AnsiString EscapeText(const AnsiString& Text) override;
    long double ConvertX(long double Value) override;
    long double ConvertY(long double Value) override;
    // Four decimals and a point, whatever the locale: 595.2756, 0.0000, -12.5000.
    AnsiString FormatNumber(long double Value) override;
    void BeginDocument() override;
    void WriteText(const AnsiString& Text, const TXpTextRec& Item) override;
    // A pass that ends inside a page finishes that page first, so every object the file
    // names is in it; a pass the user cancelled keeps the old file instead.
    void EndDocument() override;

    // ---- Routines of the writer ---------------------------------------------------------
    int NewObject();
    static AnsiString ObjHeader(int Number);
    static AnsiString ObjRef(int Number);
    void AddXRef(const TPdfPlace& Place, int Number);
    // A body holding a line end is wrapped in "<<" and ">>"; Close adds "endobj".
    void WriteObject(const AnsiString& Body, int Number, bool Close);
    static AnsiString XRefEntry(std::int64_t Offset, int Generation, char Kind);

    AnsiString DecorationLine(bool StrikeOut, const TXpTextRec& Item);
    AnsiString PdfFrameBlock(const TRlFrame* Frame, const TFloatRect& R);
    void FindReusableImage(TObject* AObject, bool& UniqueImage, int& ReuseImageIndex);
    AnsiString WriteImageObject(const TBitmap* Bitmap, const TFloatRect& R, TObject* AObject,
                                bool DrawFrame);
    // The same for a picture box still to be drawn.
    AnsiString WriteImageObject(const TXpPictureBox& Box, const TFloatRect& R, TObject* AObject,
                                bool DrawFrame);
    AnsiString PlaceImage(int Index, const TFloatRect& R, const TRlFrame* Frame, bool DrawFrame);

    // ---- Fields (created by BeginDocument, released by EndDocument) ---------------------
    struct TFontEntry {
        AnsiString Key;
        int Number = 0;
    };
    struct TImageEntry {
        int Number = 0;
        TObject* Source = nullptr;  // compared by identity, never dereferenced
    };
    struct TObjectPlace {
        TPdfPlace Place;
        int Number = 0;
    };
    struct TPagePicture {
        int Number = 0;
        TPendingBytes Object;  // the whole object, "endobj" and its line end included
    };

    std::unique_ptr<TPdfFileWriter> PdfFile;
    std::vector<TFontEntry> FontList;
    std::vector<TImageEntry> ImageList;
    // The open page's image objects, in the order they are written after its content.
    std::vector<TPagePicture> PagePictures;
    // File offset of every object written.
    std::vector<TObjectPlace> XRefList;
    int LastObject = 0;
    int PageObject = 0;
    int ContentsObject = 0;
    int LengthObject = 0;
    AnsiString KidsText;

private:
    // What the last text named, found again without a search: a page's texts come in runs
    // of one font and colour, and thousands of them make a long report.
    struct TLastText {
        AnsiString FontName;
        int FontStyle = -1;
        int FontIndex = -1;
        std::optional<TColor> Color;
        AnsiString ColorText;
        AnsiString Block;  // the text block being built, its room kept
    };
    TLastText lastText_;

    TMemoryStream& Content();
    static AnsiString Dictionary(const AnsiString& Body);
    // Numbers the object, starts its job and places it; the job gets either a drawn bitmap
    // or the box to draw.
    AnsiString StartImageObject(std::shared_ptr<const TBitmap> Drawn, const TXpPictureBox* Box, int Width,
                                int Height, const TFloatRect& R, TObject* AObject, bool DrawFrame);
    // Writes the body as it stands.
    void WriteObjectText(const AnsiString& Body, int Number, bool Close);
    void WriteOpenPage();
    void Release();
    void WriteFontObjects();
    void WriteInformation(int bias);
    void WriteCrossReference();

    bool pageOpen_ = false;
    int pagesWritten_ = 0;
};
