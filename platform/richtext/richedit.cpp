/*
 * Breaks a range of a rich-text document into lines and measures or draws them inside a rectangle
 * given in twips. Changes of text, font or alignment go through Changed, which drops the cached
 * layout and raises the version. FormatRange converts the rectangle to pixels, builds a Layout
 * when the cached one does not match, then walks its lines downward until one does not fit. The
 * Layout holds widths and document positions; alignment offsets are worked out only while drawing.
 * Measuring a range and then drawing it at the same width can therefore share one set of line
 * breaks.
 */
#include "richtext/richedit.h"

#include "base/streams.h"
#include "richtext/rtf_reader.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace {

constexpr int kTwipsPerInch = 1440;

// Adds or subtracts half an inch's worth of twips because integer division cuts toward zero. At 96
// pixels per inch, 100 twips give (9600 + 720) / 1440 = 7, and -100 give -7. The product is taken
// in 64 bits so that large rectangles do not overflow.
int TwipsToPixels(int twips, int pixelsPerInch)
{
    const long long v = (long long)twips * pixelsPerInch;
    // Nearest pixel; twips made from pixels come back exactly.
    return int(v >= 0 ? (v + kTwipsPerInch / 2) / kTwipsPerInch
                      : -((-v + kTwipsPerInch / 2) / kTwipsPerInch));
}

// One character format as measured on the device.
struct Face {
    TFont font;
    int height = 0;
    int ascent = 0;
    std::unique_ptr<QFontMetrics> metrics;

    int Width(std::string_view text) const
    {
        return text.empty() ? 0 : metrics->horizontalAdvance(AnsiToQString(text));
    }
};

// Text shows tabs as blanks.
AnsiString Visible(std::string_view text)
{
    AnsiString s(text);
    std::replace(s.begin(), s.end(), '\t', ' ');
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The line breaks of one range at one width.
struct TCustomRichEdit::Layout {
    struct Piece {
        int start = 0;  // characters [start, end) of the document
        int end = 0;
        int face = 0;
        int x = 0;      // from the line's left edge, before alignment
        int width = 0;
    };
    struct Line {
        int start = 0;  // first character
        int next = 0;   // first character of the next line
        int height = 0;
        int ascent = 0;
        int width = 0;  // without trailing blanks
        int blanks = 0; // blanks inside the visible part, for justified lines
        TParaAlignment align = paLeftJustify;
        bool lastOfParagraph = false;
        std::vector<Piece> pieces;
    };

    // The values this layout was built for, compared by FormatRange before it reuses the breaks.
    // Build reads them, so they must be set first.
    int cpMin = 0, cpEnd = 0, width = 0, ppiX = 0, ppiY = 0, version = -1;
    std::vector<Face> faces;
    std::vector<TRichCharFormat> formats;
    std::vector<Line> lines;

    // Finds the index of a format's face, measuring it on first use. Callers keep the index rather
    // than a reference, because adding a face can move the vector's elements.
    int FaceOf(const TRichCharFormat& f)
    {
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f)
                return int(i);
        formats.push_back(f);
        Face face;
        face.font = f.ToFont(ppiY);
        face.metrics = std::make_unique<QFontMetrics>(face.font.ToQFont());
        face.height = face.metrics->height();
        face.ascent = face.metrics->ascent();
        faces.push_back(std::move(face));
        return int(faces.size()) - 1;
    }

    // Walks the paragraphs with a running document position, adding one after each for its break.
    // Only the part of a paragraph within [cpMin, cpEnd) is broken into lines.
    void Build(const TRichTextDocument& doc)
    {
        lines.clear();
        int paraStart = 0;
        for (const TRichParagraph& para : doc.Paragraphs()) {
            const int len = para.Length();
            const int paraEnd = paraStart + len;
            // An empty paragraph has no characters to fall inside the range, so it is also taken
            // when it starts exactly at cpEnd; otherwise a final empty paragraph would lose its
            // line.
            if (paraEnd >= cpMin && paraStart < cpEnd + (len == 0 ? 1 : 0)) {
                // The paragraph's characters with their faces.
                AnsiString text;
                // One face index per byte, so a position in the text finds its font directly.
                std::vector<int> face;
                text.reserve(size_t(len));
                for (const TRichRun& r : para.Runs) {
                    const int f = FaceOf(r.Format);
                    text += r.Text;
                    face.insert(face.end(), r.Text.size(), f);
                }
                const int from = std::max(cpMin, paraStart) - paraStart;
                const int to = std::min(cpEnd, paraEnd) - paraStart;
                const bool startsAtEnd = from == len && len > 0;
                if (!startsAtEnd)
                    BreakParagraph(para, text, face, paraStart, from, to, to == len);
            }
            paraStart = paraEnd + 1;
            if (paraStart > cpEnd)
                break;
        }
    }

    int Measure(const AnsiString& text, const std::vector<int>& face, int a, int b) const
    {
        int w = 0;
        while (a < b) {
            int e = a;
            while (e < b && face[size_t(e)] == face[size_t(a)])
                ++e;
            w += faces[size_t(face[size_t(a)])].Width(Visible(std::string_view(text).substr(size_t(a), size_t(e - a))));
            a = e;
        }
        return w;
    }

    // Puts words on a line as long as they fit. Each step takes a word with the blanks behind it,
    // but only the word has to fit; the blanks may hang over the edge. With width 100 and x at 60,
    // a word of 40 fits, and a blank of 5 puts x at 105, so the next word starts a new line.
    void BreakParagraph(const TRichParagraph& para, const AnsiString& text,
                        const std::vector<int>& face, int paraStart, int from, int to,
                        bool wholeParagraph)
    {
        if (from >= to) {
            // An empty paragraph is one line as high as its mark.
            const Face& f = faces[size_t(FaceOf(para.EndFormat))];
            Line line;
            line.start = paraStart + from;
            line.next = paraStart + from + 1;
            line.height = f.height;
            line.ascent = f.ascent;
            line.align = para.Alignment;
            line.lastOfParagraph = true;
            lines.push_back(std::move(line));
            return;
        }
        int pos = from;
        while (pos < to) {
            const int lineStart = pos;
            int x = 0;
            int lineEnd = pos;  // end of the characters put on the line
            while (pos < to) {
                int wordEnd = pos;
                while (wordEnd < to && !IsBlank(text[size_t(wordEnd)]))
                    ++wordEnd;
                int tokenEnd = wordEnd;
                while (tokenEnd < to && IsBlank(text[size_t(tokenEnd)]))
                    ++tokenEnd;
                const int wordWidth = Measure(text, face, pos, wordEnd);
                if (x + wordWidth <= width) {
                    x += wordWidth + Measure(text, face, wordEnd, tokenEnd);
                    pos = lineEnd = tokenEnd;
                    continue;
                }
                // Only a word at the start of a line is split; elsewhere it moves whole to the
                // next line. Starting k at pos + 1 guarantees progress even at width 0. With
                // characters of 10 pixels and width 35, three of them go on the line.
                if (lineEnd == lineStart) {
                    // A word wider than the line: as many characters as fit, one at least.
                    int k = pos + 1;
                    while (k < wordEnd && Measure(text, face, pos, k + 1) <= width)
                        ++k;
                    pos = lineEnd = k;
                }
                break;
            }
            // A range cut inside a paragraph does not count as the paragraph's end, so its final
            // line is still stretched when justified.
            AddLine(para, text, face, paraStart, lineStart, lineEnd,
                    wholeParagraph && lineEnd >= to);
        }
    }

    void AddLine(const TRichParagraph& para, const AnsiString& text, const std::vector<int>& face,
                 int paraStart, int a, int b, bool last)
    {
        Line line;
        line.start = paraStart + a;
        line.next = paraStart + b + (last ? 1 : 0);
        line.align = para.Alignment;
        line.lastOfParagraph = last;
        // Blanks at the end are left out of the width, so they do not shift right-aligned or
        // centred text, yet the loop below counts them for the height.
        int visibleEnd = b;
        while (visibleEnd > a && IsBlank(text[size_t(visibleEnd - 1)]))
            --visibleEnd;
        for (int i = a; i < b; ++i) {
            const Face& f = faces[size_t(face[size_t(i)])];
            line.height = std::max(line.height, f.height);
            line.ascent = std::max(line.ascent, f.ascent);
        }
        // Pieces end where the face changes and, for justified lines, at every blank run.
        const bool justify = para.Alignment == paJustify && !last;
        int x = 0;
        int i = a;
        while (i < visibleEnd) {
            int e = i;
            const bool blank = IsBlank(text[size_t(i)]);
            while (e < visibleEnd && face[size_t(e)] == face[size_t(i)] &&
                   (!justify || IsBlank(text[size_t(e)]) == blank))
                ++e;
            Piece p;
            p.start = paraStart + i;
            p.end = paraStart + e;
            p.face = face[size_t(i)];
            p.x = x;
            p.width = Measure(text, face, i, e);
            x += p.width;
            if (justify && blank)
                line.blanks += e - i;
            line.pieces.push_back(p);
            i = e;
        }
        line.width = x;
        lines.push_back(std::move(line));
    }
};

TCustomRichEdit::TCustomRichEdit() : font_(std::make_unique<TFont>())
{
    // Edits made through Font() reach the document by this event.
    font_->OnChange = TNotifyEvent::Bind(this, &TCustomRichEdit::FontChanged);
}

// Defined here because destroying cache_ needs the complete Layout type.
TCustomRichEdit::~TCustomRichEdit() = default;

void TCustomRichEdit::SetBounds(int left, int top, int width, int height)
{
    bounds_ = Bounds(left, top, width, height);
}

void TCustomRichEdit::SetAlignment(TParaAlignment alignment)
{
    alignment_ = alignment;
    doc_.ApplyAlignment(alignment);
    Changed();
}

void TCustomRichEdit::FontChanged(TObject*)
{
    // An RTF document is left as read; applying one format would flatten its runs.
    if (plain_)
        doc_.ApplyFormat(TRichCharFormat::FromFont(*font_));
    Changed();
}

void TCustomRichEdit::SetText(const AnsiString& textOrRtf)
{
    if (LooksLikeRtf(textOrRtf))
        SetRtf(textOrRtf);
    else
        SetPlainText(textOrRtf);
}

void TCustomRichEdit::SetPlainText(const AnsiString& text)
{
    doc_.SetPlainText(text, TRichCharFormat::FromFont(*font_), alignment_);
    plain_ = true;
    Changed();
}

void TCustomRichEdit::SetRtf(const AnsiString& rtf)
{
    // The font and alignment serve as defaults at the time of reading; a later font change does
    // not reach the result.
    doc_ = ReadRtf(rtf, TRichCharFormat::FromFont(*font_), alignment_);
    plain_ = false;
    Changed();
}

void TCustomRichEdit::LoadFromStream(TStream& stream)
{
    const std::int64_t n = stream.Size() - stream.Position();
    AnsiString text(size_t(std::max<std::int64_t>(n, 0)), '\0');
    stream.ReadBuffer(text.data(), std::int64_t(text.size()));
    SetText(text);
}

void TCustomRichEdit::Clear()
{
    doc_.Clear();
    plain_ = true;
    Changed();
}

void TCustomRichEdit::Changed()
{
    ++version_;
    cache_.reset();
}

void TCustomRichEdit::ReleaseFormatCache()
{
    cache_.reset();
}

bool TCustomRichEdit::FormatCached() const
{
    return cache_ != nullptr;
}

int TCustomRichEdit::FormatRange(const TFormatRange& range, bool render)
{
    const int textLen = GetTextLen();
    // Positions out of range are clamped: with 100 characters, CpMin 120 becomes 100, and a CpMax
    // from 0 up but before CpMin gives an empty range.
    const int cpMin = std::clamp(range.CpMin, 0, textLen);
    const int cpEnd = range.CpMax < 0 ? textLen : std::clamp(range.CpMax, cpMin, textLen);
    const int ppiX = std::max(1, range.PixelsPerInchX);
    const int ppiY = std::max(1, range.PixelsPerInchY);
    const int left = TwipsToPixels(range.Rect.Left, ppiX);
    const int right = TwipsToPixels(range.Rect.Right, ppiX);
    const int top = TwipsToPixels(range.Rect.Top, ppiY);
    const int bottom = TwipsToPixels(range.Rect.Bottom, ppiY);
    const int width = std::max(0, right - left);

    // The rectangle's height and position are not compared, since line breaks depend only on its
    // width.
    if (!cache_ || cache_->cpMin != cpMin || cache_->cpEnd != cpEnd || cache_->width != width ||
        cache_->ppiX != ppiX || cache_->ppiY != ppiY || cache_->version != version_) {
        cache_ = std::make_unique<Layout>();
        cache_->cpMin = cpMin;
        cache_->cpEnd = cpEnd;
        cache_->width = width;
        cache_->ppiX = ppiX;
        cache_->ppiY = ppiY;
        cache_->version = version_;
        cache_->Build(doc_);
    }
    const Layout& layout = *cache_;

    TCanvas* canvas = render ? range.Canvas : nullptr;
    TFont savedFont;
    TBrush savedBrush;
    if (canvas) {
        savedFont.Assign(&canvas->Font());
        savedBrush.Assign(&canvas->Brush());
        canvas->Brush().SetStyle(bsClear);
    }
    // One CR between paragraphs matches the positions stored in the pieces.
    const AnsiString all = canvas ? doc_.Text() : AnsiString();
    int result = cpEnd;
    int y = top;
    for (const Layout::Line& line : layout.lines) {
        // Stops at the first line that does not fit, even if a later, lower one would. A line
        // ending exactly at bottom still fits.
        if (y + line.height > bottom) {
            result = line.start;
            break;
        }
        if (canvas) {
            int x = left;
            const int extra = std::max(0, width - line.width);
            if (line.align == paRightJustify)
                x += extra;
            else if (line.align == paCenter)
                x += extra / 2;
            int blanksBefore = 0;
            for (const Layout::Piece& p : line.pieces) {
                const Face& f = layout.faces[size_t(p.face)];
                int shift = 0;
                // Spreads the spare width over the blanks passed so far. With 10 spare pixels and
                // 3 single blanks, the words after them shift by 3, 6 and 10, so rounding does not
                // pile up and the last word ends at the right edge.
                if (line.align == paJustify && line.blanks > 0)
                    shift = int((long long)extra * blanksBefore / line.blanks);
                const AnsiString text = all.substr(size_t(p.start), size_t(p.end - p.start));
                if (!text.empty() && IsBlank(text[0]))
                    blanksBefore += int(text.size());
                canvas->Font().Assign(&f.font);
                // Puts all fonts of the line on one baseline: with a line ascent of 20, a face of
                // ascent 12 is drawn 8 pixels lower.
                canvas->TextOut(x + p.x + shift, y + line.ascent - f.ascent, Visible(text));
            }
        }
        y += line.height;
    }
    if (canvas) {
        canvas->Font().Assign(&savedFont);
        canvas->Brush().Assign(&savedBrush);
    }
    return result;
}
