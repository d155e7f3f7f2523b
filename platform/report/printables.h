#pragma once
// Printables: the controls a band prints. Geometry is held in 0.1 mm relative to the
// band's top-left corner (form descriptions store millimetres); the pixel accessors give
// the size on the report form at 96 pixels per inch.
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/pen.h"
#include "report/alignment.h"
#include "report/rl_control.h"
#include "report/frame.h"

#include "report/rl_dataset.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class IRlDataSet;
class TCanvas;
class TGraphic;
class TPicture;
class TRlCustomBand;
class TRlPrinter;

// A rectangle in 0.1 mm.
struct TRlBounds {
    long double Left = 0;
    long double Top = 0;
    long double Width = 0;
    long double Height = 0;
};

enum TRlBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft };

class TRlPrintable : public TRlReportControl {
public:
    explicit TRlPrintable(TComponent* owner = nullptr);
    ~TRlPrintable() override;

    AnsiString ClassName() const override { return "TRlPrintable"; }
    TRlPrintable* AsPrintable() const override { return const_cast<TRlPrintable*>(this); }
    const TPropertyList& Published() const override { return PublishedTable<TRlPrintable>(TRlReportControl::Published()); }
    static void DefineProperties(TPublisher<TRlPrintable>& p);

    // 0.1 mm, relative to the parent band.
    const TRlBounds& Size() const { return size_; }
    void SetSize(const TRlBounds& size) { size_ = size; }
    void SetBounds(long double left, long double top, long double width, long double height);
    // Millimetres, as form descriptions store them.
    void SetBoundsMM(long double left, long double top, long double width, long double height);
    // Pixels on the report form (96 per inch).
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    TRlFrame& Frame() { return frame_; }
    const TRlFrame& Frame() const { return frame_; }
    TColor Color() const { return color_; }
    void SetColor(TColor c) { color_ = c; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    // The printable's height follows the band's height, growth included.
    bool AlignToBand() const { return alignToBand_; }
    void SetAlignToBand(bool v) { alignToBand_ = v; }

    // True at creation; False after a print step that left content over, which makes
    // the engine print the band again (next column or page) for the unfinished ones.
    bool PrintComplete() const { return printComplete_; }
    void SetPrintComplete(bool v) { printComplete_ = v; }

    // The parent band, or nullptr.
    TRlCustomBand* ParentBand() const;

    // Prints at the report's current print position (0.1 mm): background, then frame.
    virtual void PrintAt(int OffsetX, int OffsetY);
    // Called by the engine before a band's first print step of a record.
    virtual void ResetPrint() { printComplete_ = true; }

protected:
    // The printer of the current pass and its canvas (nullptr outside generation).
    TRlPrinter* CurrentPrinter() const;
    TCanvas* CurrentCanvas() const;
    // The rectangle this step prints in, 0.1 mm from the paper's corner: Size moved by
    // the offsets; with AlignToBand its height follows the band's growth.
    TRlBounds PrintRect(int OffsetX, int OffsetY) const;
    void DrawBackground(const TRlBounds& r) const;
    void DrawFrame(const TRlBounds& r) const;

private:
    TRlBounds size_;
    TRlFrame frame_;
    TColor color_ = clWhite;
    bool enabled_ = true;
    bool transparent_ = true;
    bool alignToBand_ = false;
    bool printComplete_ = true;
};

// Label family: prints one text, word wrapped in its box, line by line. During an
// export pass every printed line goes to the filter's PlaceText.
class TRlCustomLabel : public TRlPrintable {
public:
    explicit TRlCustomLabel(TComponent* owner = nullptr);
    ~TRlCustomLabel() override;

    AnsiString ClassName() const override { return "TRlCustomLabel"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlCustomLabel>(TRlPrintable::Published()); }
    static void DefineProperties(TPublisher<TRlCustomLabel>& p);

    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; }
    // The box's width follows the text (the edge of the alignment stays put).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    // The band grows while the text needs more lines than the box holds.
    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool v) { autoStretch_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    // Right-to-left reading swaps left and right alignment.
    TRlBiDiMode BiDiMode() const { return bidi_; }
    void SetBiDiMode(TRlBiDiMode m) { bidi_ = m; }

    // The text to print now (caption, field value, expression value).
    virtual AnsiString Text() const = 0;

    // The alignment lines print with, after the right-to-left swap.
    TAlignment PrintAlignment() const;
    // The text broken into lines: at line breaks (CR LF, LF or CR; empty lines kept)
    // and, with WordWrap and without AutoSize, at blanks where a line would pass the
    // width (in 0.1 mm); a word longer than the width is cut between characters.
    // With maxLines, only the first maxLines lines are laid out (0: all).
    std::vector<AnsiString> FormatLines(long double width, std::size_t maxLines = 0) const;
    // Height of one line in 0.1 mm (the font's line height on the screen).
    long double LineHeight() const;
    // Width of a line in 0.1 mm.
    long double TextWidth(const AnsiString& line) const;

    void PrintAt(int OffsetX, int OffsetY) override;
    void ResetPrint() override;

private:
    std::unique_ptr<TFont> font_;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool autoStretch_ = false;
    bool wordWrap_ = true;
    TRlBiDiMode bidi_ = bdLeftToRight;
    int nextLine_ = 0;  // first line of the next continuation step

    std::vector<AnsiString> LayOut(const AnsiString& text, long double width, std::size_t maxLines) const;
    // The font and wrapping a text was laid out with.
    struct TLayoutKey {
        AnsiString FontName;
        int FontHeight = 0;
        int FontStyle = 0;
        int FontPitch = 0;
        bool WordWrap = false;
        bool AutoSize = false;
        bool operator==(const TLayoutKey&) const = default;
    };
    // The lines of the last text laid out, kept so that a text continued over pages is not
    // laid out again from its start on each, and a text printed again as it was (a
    // caption on every page, a record's text in the export pass) not at all.
    struct TKeptLayout {
        AnsiString Text;
        long double Width = 0;
        TLayoutKey Key;
        std::vector<AnsiString> Lines;
        bool Complete = false;
        long double LineHeight = -1;  // of Key's font, once measured
    };
    TKeptLayout kept_;
};

class TRlLabel : public TRlCustomLabel {
public:
    using TRlCustomLabel::TRlCustomLabel;
    AnsiString ClassName() const override { return "TRlLabel"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlLabel>(TRlCustomLabel::Published()); }
    static void DefineProperties(TPublisher<TRlLabel>& p);
    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& c) { caption_ = c; }
    AnsiString Text() const override { return caption_; }

private:
    AnsiString caption_;
};

// The data set and field of a data-bound printable: its own data set, else the
// report's. A data set that is a component and is freed is dropped.
class TRlDataBound {
public:
    explicit TRlDataBound(TRlReportControl* self) : self_(self) {}
    IRlDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(IRlDataSet* ds);
    const AnsiString& DataField() const { return dataField_; }
    void SetDataField(const AnsiString& f) { dataField_ = f; }
    // The data set read when printing.
    IRlDataSet* EffectiveDataSet() const;

protected:
    void DataSetRemoved(TComponent* component);

private:
    TRlReportControl* self_;
    IRlDataSet* dataSet_ = nullptr;
    TComponent* dataSetComponent_ = nullptr;  // the same object, when it is a component
    AnsiString dataField_;
};

class TRlDBText : public TRlCustomLabel, public TRlDataBound {
public:
    explicit TRlDBText(TComponent* owner = nullptr) : TRlCustomLabel(owner), TRlDataBound(this) {}
    AnsiString ClassName() const override { return "TRlDBText"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlDBText>(TRlCustomLabel::Published()); }
    static void DefineProperties(TPublisher<TRlDBText>& p);
    // The field's value; empty without a data set, at its end, or for an unknown field.
    AnsiString Text() const override;
    void Notification(TComponent* component, TOperation operation) override;
};

// An expression of field names, literals in single quotes ('' for a quote) and "+"
// for concatenation, e.g.  'Ref. ' + Referencia.
class TRlExpr : public TRlCustomLabel {
public:
    using TRlCustomLabel::TRlCustomLabel;
    AnsiString ClassName() const override { return "TRlExpr"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlExpr>(TRlCustomLabel::Published()); }
    static void DefineProperties(TPublisher<TRlExpr>& p);
    IRlDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(IRlDataSet* ds);
    const AnsiString& Expression() const { return expression_; }
    void SetExpression(const AnsiString& e) { expression_ = e; }
    // The value; a malformed expression raises EParserError naming the position.
    AnsiString Text() const override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    IRlDataSet* dataSet_ = nullptr;
    TComponent* dataSetComponent_ = nullptr;
    AnsiString expression_;
};

enum TRlShapeType : std::uint8_t {
    rlsRectangle, rlsCircle, rlsVertLine, rlsHorLine, rlsTopAndBottom, rlsRightAndLeft
};

class TRlShape : public TRlPrintable {
public:
    explicit TRlShape(TComponent* owner = nullptr);
    ~TRlShape() override;
    AnsiString ClassName() const override { return "TRlShape"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlShape>(TRlPrintable::Published()); }
    static void DefineProperties(TPublisher<TRlShape>& p);

    TRlShapeType Shape() const { return shape_; }
    void SetShape(TRlShapeType s) { shape_ = s; }
    TPen& Pen() { return *pen_; }
    const TPen& Pen() const { return *pen_; }
    TBrush& Brush() { return *brush_; }
    const TBrush& Brush() const { return *brush_; }

    void PrintAt(int OffsetX, int OffsetY) override;

private:
    TRlShapeType shape_ = rlsRectangle;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
};

// Shared drawing of a picture in a box: stretched, centred or at the top-left corner.
class TRlCustomImage : public TRlPrintable {
public:
    using TRlPrintable::TRlPrintable;
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; }

protected:
    // `stored`, when given, is what the page keeps in place of the picture: its compact
    // form (a picture from a data field is stored once per print).
    void DrawPicture(const TPicture* picture, int OffsetX, int OffsetY,
                     const std::shared_ptr<const TGraphic>& stored = nullptr);

private:
    bool center_ = false;
    bool stretch_ = false;
};

class TRlImage : public TRlCustomImage {
public:
    explicit TRlImage(TComponent* owner = nullptr);
    ~TRlImage() override;
    AnsiString ClassName() const override { return "TRlImage"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlImage>(TRlCustomImage::Published()); }
    static void DefineProperties(TPublisher<TRlImage>& p);
    // The same picture printed on many pages is stored once in the page store.
    TPicture& Picture() { return *picture_; }
    const TPicture& Picture() const { return *picture_; }
    void PrintAt(int OffsetX, int OffsetY) override;

private:
    std::unique_ptr<TPicture> picture_;
};

class TRlDBImage : public TRlCustomImage, public TRlDataBound {
public:
    explicit TRlDBImage(TComponent* owner = nullptr);
    ~TRlDBImage() override;
    AnsiString ClassName() const override { return "TRlDBImage"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlDBImage>(TRlCustomImage::Published()); }
    static void DefineProperties(TPublisher<TRlDBImage>& p);
    // The picture it holds now: the field's picture of the last print step (empty when
    // the field held none).
    TPicture& Picture() { return *picture_; }
    const TPicture& Picture() const { return *picture_; }
    // Loads the current record's picture; a damaged image raises EInvalidGraphic, unless
    // OnPictureError is assigned: then the handler hears the message and the picture is
    // empty, so one unreadable photo does not end the report.
    void LoadPicture();
    void PrintAt(int OffsetX, int OffsetY) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    // Prints the picture LoadPicture loaded, for a print step that has loaded it already.
    void PrintLoaded(int OffsetX, int OffsetY);

public:
    using TPictureErrorEvent = TEvent<TRlDBImage*, const AnsiString&>;
    const TPictureErrorEvent& OnPictureError() const { return onPictureError_; }
    void SetOnPictureError(TPictureErrorEvent e) { onPictureError_ = std::move(e); }

private:
    std::unique_ptr<TPicture> picture_;
    TPictureErrorEvent onPictureError_;
    // The file bytes of the picture held, packed for the pages that are kept.
    std::shared_ptr<const std::string> bytes_;
    std::shared_ptr<const TGraphic> packed_;  // those bytes packed, once made
    // The record's picture as the data set names it, and the packed pictures the kept
    // pages hold by those names: an export pass after the preview, or a second preview,
    // takes them from there instead of reading and decoding every photo again.
    std::optional<TRlBytesId> id_;
    struct TIdHash {
        std::size_t operator()(const TRlBytesId& id) const;
    };
    std::unordered_map<TRlBytesId, std::weak_ptr<const TGraphic>, TIdHash> keptPictures_;
    void Remember(const TRlBytesId& id, const std::shared_ptr<const TGraphic>& packed);
    // The photos of the next records, read and decoded by background jobs meanwhile.
    struct TAhead;
    std::unique_ptr<TAhead> ahead_;
};
