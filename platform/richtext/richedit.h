#pragma once
// The rich edit stand-in: a control that holds a rich-text document and formats a range
// of its characters into a rectangle on a canvas, measuring only or drawing, as the
// rich edit control's range formatting does. Rectangles are given in twips (1/1440
// inch) and turned into device pixels through the device's pixels per inch.
#include "base/object.h"
#include "graphics/canvas.h"
#include "graphics/font.h"
#include "graphics/types.h"
#include "richtext/document.h"

#include <memory>

class TStream;

// One range formatting: the canvases, the rectangles in twips and the characters.
struct TFormatRange {
    TCanvas* Canvas = nullptr;        // drawn on when rendering
    TCanvas* TargetCanvas = nullptr;  // the device the text is formatted for
    // Logical pixels per inch of the device, which twips convert through.
    int PixelsPerInchX = kScreenPixelsPerInch;
    int PixelsPerInchY = kScreenPixelsPerInch;
    TRect Rect;      // the area to fill, twips
    TRect PageRect;  // the whole page, twips
    int CpMin = 0;
    int CpMax = -1;  // -1: to the end of the text
};

class TCustomRichEdit : public TObject {
public:
    TCustomRichEdit();
    ~TCustomRichEdit() override;
    TCustomRichEdit(const TCustomRichEdit&) = delete;
    TCustomRichEdit& operator=(const TCustomRichEdit&) = delete;

    AnsiString ClassName() const override { return "TCustomRichEdit"; }

    // Position and size in pixels inside the parent.
    TRect BoundsRect() const { return bounds_; }
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    TObject* Parent() const { return parent_; }
    void SetParent(TObject* parent) { parent_ = parent; }
    bool Border() const { return border_; }
    void SetBorder(bool border) { border_ = border; }

    // The editor's alignment: plain text takes it, and setting it aligns every paragraph.
    TParaAlignment Alignment() const { return alignment_; }
    void SetAlignment(TParaAlignment alignment);
    // Background colour; range formatting draws no background.
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    // The default character format. Plain text follows its changes; RTF characters
    // keep their own format and take from it only what the RTF leaves unsaid.
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }

    // Plain text, or RTF when it starts with "{\rtf".
    void SetText(const AnsiString& textOrRtf);
    void SetPlainText(const AnsiString& text);
    void SetRtf(const AnsiString& rtf);
    // Reads the whole stream from its position as with SetText.
    void LoadFromStream(TStream& stream);
    void Clear();

    // Paragraphs joined by CR, and its length: the positions range formatting counts.
    AnsiString Text() const { return doc_.Text(); }
    int GetTextLen() const { return doc_.TextLength(); }
    const TRichTextDocument& Document() const { return doc_; }

    // Lays out the range from CpMin into the rectangle, line by line, words wrapped at
    // blanks (a word wider than the rectangle broken between characters), and returns
    // the position of the first character whose line did not fit, or the end of the
    // range when all of it fitted. With `render` the lines that fit are drawn on
    // Canvas; otherwise nothing is drawn. The line breaks are kept for the next call
    // on the same range and width until ReleaseFormatCache.
    int FormatRange(const TFormatRange& range, bool render);
    void ReleaseFormatCache();
    bool FormatCached() const;

private:
    struct Layout;
    void Changed();
    void FontChanged(TObject*);

    TRect bounds_;
    TObject* parent_ = nullptr;
    bool border_ = true;
    TParaAlignment alignment_ = paLeftJustify;
    TColor color_ = clWindow;
    std::unique_ptr<TFont> font_;
    TRichTextDocument doc_;
    bool plain_ = true;
    int version_ = 0;
    std::unique_ptr<Layout> cache_;
};
