/*
 * Holds styled text as paragraphs of runs and converts character formats to and from fonts. Plain
 * text is cut into lines, and each line goes through AddParagraph, which leaves no empty run and
 * no two neighbours of equal format. Text and TextLength count the breaks between paragraphs
 * alike, so positions agree between them. The Apply methods rewrite what is already stored and
 * leave an empty document empty.
 */
#include "richtext/document.h"

#include "base/rounding.h"

#include <algorithm>

TRichCharFormat TRichCharFormat::FromFont(const TFont& font)
{
    TRichCharFormat f;
    f.FontName = font.Name();
    f.HalfPoints = font.Size() * 2;
    f.Style = font.Style();
    f.Color = font.Color();
    return f;
}

TFont TRichCharFormat::ToFont(int pixelsPerInch) const
{
    TFont font;
    font.SetName(FontName);
    // At 192 pixels per inch, 20 half points give 10 * 192 / 96 = 20. The result is never let
    // below 1, however small the format.
    const long double points = HalfPoints / 2.0L * pixelsPerInch / kScreenPixelsPerInch;
    font.SetSize(std::max(1, RoundInt(points)));
    font.SetStyle(Style);
    font.SetColor(Color);
    return font;
}

int TRichParagraph::Length() const
{
    int n = 0;
    for (const TRichRun& r : Runs)
        n += int(r.Text.size());
    return n;
}

AnsiString TRichParagraph::Text() const
{
    AnsiString s;
    for (const TRichRun& r : Runs)
        s += r.Text;
    return s;
}

void TRichTextDocument::SetPlainText(const AnsiString& text, const TRichCharFormat& format,
                                     TParaAlignment alignment)
{
    paragraphs_.clear();
    if (text.empty())
        return;
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", start);
        TRichParagraph p;
        p.Alignment = alignment;
        p.EndFormat = format;
        // An empty line gives an empty run, which AddParagraph drops: "a\n\nb" becomes three
        // paragraphs, the middle one without runs.
        p.Runs.push_back({text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start), format});
        AddParagraph(std::move(p));
        if (end == AnsiString::npos)
            break;
        start = end + 1;
        // CR LF is one break: in "a\r\nb" the CR is at 1, start moves to 2 and then past the LF to
        // 3.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        // A final line break ends the last line; it does not open another paragraph.
        if (start >= text.size())
            break;
    }
}

void TRichTextDocument::AddParagraph(TRichParagraph paragraph)
{
    std::vector<TRichRun> runs;
    for (TRichRun& r : paragraph.Runs) {
        if (r.Text.empty())
            continue;
        if (!runs.empty() && runs.back().Format == r.Format)
            runs.back().Text += r.Text;
        else
            runs.push_back(std::move(r));
    }
    paragraph.Runs = std::move(runs);
    paragraphs_.push_back(std::move(paragraph));
}

AnsiString TRichTextDocument::Text() const
{
    AnsiString s;
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
        if (i > 0)
            s += '\r';
        s += paragraphs_[i].Text();
    }
    return s;
}

int TRichTextDocument::TextLength() const
{
    // Without this an empty document would count -1 breaks.
    if (paragraphs_.empty())
        return 0;
    int n = int(paragraphs_.size()) - 1;
    for (const TRichParagraph& p : paragraphs_)
        n += p.Length();
    return n;
}

void TRichTextDocument::ApplyFormat(const TRichCharFormat& format)
{
    for (TRichParagraph& p : paragraphs_) {
        // Gathered first, because clearing the runs destroys the text.
        AnsiString text = p.Text();
        p.Runs.clear();
        if (!text.empty())
            p.Runs.push_back({std::move(text), format});
        p.EndFormat = format;
    }
}

void TRichTextDocument::ApplyAlignment(TParaAlignment alignment)
{
    for (TRichParagraph& p : paragraphs_)
        p.Alignment = alignment;
}
