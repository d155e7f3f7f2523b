#pragma once
// A rich-text document as the rich edit stand-in holds it: paragraphs with an alignment,
// each a list of runs that share one character format. Character positions count every
// byte of the runs and one position for each break between two paragraphs, so the text
// of a document reads as its paragraphs joined by CR.
#include "base/ansistring.h"
#include "graphics/colors.h"
#include "graphics/font.h"

#include <vector>

enum TParaAlignment : std::uint8_t { paLeftJustify, paRightJustify, paCenter, paJustify };

struct TRichCharFormat {
    AnsiString FontName = "Arial";
    // Half points, as RTF counts them (\fs20 is 10 points).
    int HalfPoints = 20;
    TFontStyles Style;
    TColor Color = clWindowText;

    friend bool operator==(const TRichCharFormat&, const TRichCharFormat&) = default;

    // The character format of a font (its size in whole points).
    static TRichCharFormat FromFont(const TFont& font);
    // A font for a device of `pixelsPerInch`: the point size is scaled so that the font
    // keeps its physical size when drawn through a canvas that counts 96 pixels per inch.
    TFont ToFont(int pixelsPerInch = kScreenPixelsPerInch) const;
};

struct TRichRun {
    AnsiString Text;
    TRichCharFormat Format;
};

struct TRichParagraph {
    TParaAlignment Alignment = paLeftJustify;
    std::vector<TRichRun> Runs;
    // The format of the paragraph mark: an empty paragraph is as high as this font.
    TRichCharFormat EndFormat;

    int Length() const;
    AnsiString Text() const;
};

class TRichTextDocument {
public:
    TRichTextDocument() = default;

    void Clear() { paragraphs_.clear(); }
    // Plain text: one paragraph per line (CR LF, LF or CR ends a line), every character
    // in `format`, every paragraph aligned `alignment`. An empty text gives no paragraph.
    void SetPlainText(const AnsiString& text, const TRichCharFormat& format,
                      TParaAlignment alignment);

    const std::vector<TRichParagraph>& Paragraphs() const { return paragraphs_; }
    std::vector<TRichParagraph>& Paragraphs() { return paragraphs_; }
    // Appends a paragraph, merging neighbouring runs of one format and dropping empty ones.
    void AddParagraph(TRichParagraph paragraph);

    // Paragraphs joined by CR.
    AnsiString Text() const;
    int TextLength() const;

    // Every character and paragraph mark takes `format`; every paragraph `alignment`.
    void ApplyFormat(const TRichCharFormat& format);
    void ApplyAlignment(TParaAlignment alignment);

private:
    std::vector<TRichParagraph> paragraphs_;
};
