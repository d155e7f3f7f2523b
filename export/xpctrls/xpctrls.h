#pragma once
// The export pack's printables: a data-bound picture and a rich-text printable that hand
// their content to a running document writer (HTML, PDF, RTF) and otherwise print as
// the report pack's own printables do.
#include "graphics/font.h"
#include "report/printables.h"
#include "richtext/richedit.h"

#include <memory>

class TBitmap;
class TXpDocumentFilter;

// True when the printable is enabled, belongs to a report that is exporting, and the
// report's filter is a document writer. False for the page-image, text and CSV filters.
bool ExportingToDocument(const TRlPrintable* Printable);
// When ExportingToDocument, hands the printable to the writer's ExportImage.
void SendPicturePrintable(TRlPrintable* Printable, int OffsetX, int OffsetY, bool Unfinished);
// Hands a rendered bitmap to the writer's ExportRichText; X and Y in 0.1 mm.
void SendRichTextBitmap(TRlPrintable* Printable, TXpDocumentFilter* Filter, TBitmap* Bitmap,
                        long double X, long double Y, bool UniqueImage, bool Unfinished);

// The data-bound picture printable: hands itself to a running document writer, then
// prints as TRlDBImage.
class TXpDBImage : public TRlDBImage {
public:
    using TRlDBImage::TRlDBImage;
    AnsiString ClassName() const override { return "TXpDBImage"; }
    void PrintAt(int OffsetX, int OffsetY) override;
};

// The inner editor of the rich-text printable.
class TXpRichEdit : public TCustomRichEdit {
public:
    AnsiString ClassName() const override { return "TXpRichEdit"; }
};

// A rich-text printable: formats its editor's text into its rectangle, lets the band
// grow 5 mm at a time while text remains (AutoStretch), continues on the next column or
// page, and hands the printed range as a bitmap to a running document writer.
class TXpCustomRichText : public TRlPrintable {
public:
    // Growth of the band per stretch step, 0.1 mm.
    static constexpr long double kStretchStep = 50;

    explicit TXpCustomRichText(TComponent* owner = nullptr);
    ~TXpCustomRichText() override;

    AnsiString ClassName() const override { return "TXpCustomRichText"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpCustomRichText>(TRlPrintable::Published());
    }
    static void DefineProperties(TPublisher<TXpCustomRichText>& p);

    // The inner editor, always at (1, 1) inside the printable with its width and height
    // less 2 pixels, without border.
    TXpRichEdit& Editor();
    const TXpRichEdit& Editor() const;

    bool AutoStretch() const { return autoStretch_; }
    void SetAutoStretch(bool v) { autoStretch_ = v; }
    // The editor's alignment, colour and font.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a);
    TColor Color() const;
    void SetColor(TColor c);
    TFont& Font() { return Editor().Font(); }
    const TFont& Font() const { return Editor().Font(); }

    // Loads the text: plain text, or RTF when it starts with "{\rtf".
    void SetText(const AnsiString& textOrRtf) { Editor().SetText(textOrRtf); }
    // Loads the text from a file, plain or RTF (EFOpenError when it cannot be read).
    void LoadFromFile(const FilePath& fileName);
    AnsiString Text() const { return Editor().Text(); }

    void PrintAt(int OffsetX, int OffsetY) override;

    // Character position at which the next print step starts.
    int NextChar = 0;

private:
    struct Step;
    int RenderRange(Step& step, bool render);
    void PlaceEditor() const;

    std::unique_ptr<TXpRichEdit> editor_;
    bool autoStretch_ = false;
};

// Registers the printables with the class registry so report forms can create them
// (done at start-up; calling it again is harmless).
void RegisterXpControlClasses();
