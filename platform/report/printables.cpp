/*
 * Prints the controls that stand in a band: texts, expressions, shapes and pictures. PrintAt gets
 * the band's position, forms the control's rectangle in 0.1 mm, and draws background, content and
 * frame on the current printer's canvas. A label lays out its lines, may stretch its band, and
 * leaves PrintComplete false when lines remain for a continuing step. A data-bound picture is
 * looked up by record id, then in batches read ahead by background jobs, then in the data set, and
 * its bytes are matched against recently decoded pictures before anything is decoded at the
 * printing position.
 */
#include "report/printables.h"

#include "base/errors.h"
#include "base/rounding.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/graphic.h"
#include "graphics/packed_picture.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/paint.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"

#include <QImage>

#include "base/background.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <list>
#include <string_view>
#include <utility>

namespace {

constexpr long double kTenthsPerPixel = 254.0L / 96.0L;
// Rounding slack when comparing lengths in 0.1 mm.
constexpr long double kEpsilon = 1e-6L;

int ToFormPixels(long double tenths) { return RoundInt(tenths / kTenthsPerPixel); }

}  // namespace

// --- TRlPrintable ------------------------------------------------------------------------

TRlPrintable::TRlPrintable(TComponent* owner) : TRlReportControl(owner) {}
TRlPrintable::~TRlPrintable() = default;

void TRlPrintable::SetBounds(long double left, long double top, long double width, long double height)
{
    size_ = TRlBounds{left, top, width, height};
}

void TRlPrintable::SetBoundsMM(long double left, long double top, long double width, long double height)
{
    SetBounds(left * 10, top * 10, width * 10, height * 10);
}

int TRlPrintable::Left() const { return ToFormPixels(size_.Left); }
int TRlPrintable::Top() const { return ToFormPixels(size_.Top); }
int TRlPrintable::Width() const { return ToFormPixels(size_.Width); }
int TRlPrintable::Height() const { return ToFormPixels(size_.Height); }

TRlCustomBand* TRlPrintable::ParentBand() const
{
    return Parent() ? Parent()->AsBand() : nullptr;
}

TRlPrinter* TRlPrintable::CurrentPrinter() const
{
    TRlCustomReport* report = Report();
    return report ? report->CurrentPrinter() : nullptr;
}

TCanvas* TRlPrintable::CurrentCanvas() const
{
    TRlPrinter* printer = CurrentPrinter();
    return printer ? printer->Canvas() : nullptr;
}

TRlBounds TRlPrintable::PrintRect(int OffsetX, int OffsetY) const
{
    TRlBounds r{size_.Left + OffsetX, size_.Top + OffsetY, size_.Width, size_.Height};
    // Only growth made so far counts: a sibling that stretches the band after this control has
    // printed does not lengthen it.
    if (alignToBand_)
        if (TRlCustomBand* band = ParentBand())
            r.Height += band->Growth();
    return r;
}

void TRlPrintable::DrawBackground(const TRlBounds& r) const
{
    TCanvas* canvas = CurrentCanvas();
    if (canvas && !transparent_)
        PaintFill(*canvas, *CurrentPrinter(), r, color_);
}

void TRlPrintable::DrawFrame(const TRlBounds& r) const
{
    if (TCanvas* canvas = CurrentCanvas())
        PaintFrame(*canvas, *CurrentPrinter(), frame_, r);
}

void TRlPrintable::PrintAt(int OffsetX, int OffsetY)
{
    const TRlBounds r = PrintRect(OffsetX, OffsetY);
    DrawBackground(r);
    DrawFrame(r);
}

// --- Label family ------------------------------------------------------------------------

TRlCustomLabel::TRlCustomLabel(TComponent* owner) : TRlPrintable(owner), font_(std::make_unique<TFont>())
{
    font_->SetName("Arial");
    font_->SetSize(10);
}

TRlCustomLabel::~TRlCustomLabel() = default;

TAlignment TRlCustomLabel::PrintAlignment() const
{
    if (bidi_ != bdRightToLeft)
        return alignment_;
    // Right-to-left text swaps the two sides, while centred text stays centred.
    switch (alignment_) {
    case taLeftJustify: return taRightJustify;
    case taRightJustify: return taLeftJustify;
    default: return taCenter;
    }
}

long double TRlCustomLabel::LineHeight() const
{
    // Text is measured in form pixels and scaled to 0.1 mm: a height of 16 pixels becomes 16 * 254
    // / 96, about 42.3.
    return TextExtent(*font_, "Wg").cy * kTenthsPerPixel;
}

long double TRlCustomLabel::TextWidth(const AnsiString& line) const
{
    return TextAdvance(*font_, line) * kTenthsPerPixel;
}

std::vector<AnsiString> TRlCustomLabel::FormatLines(long double width, std::size_t maxLines) const
{
    return LayOut(Text(), width, maxLines);
}

// Splits the text into paragraphs and, when wrapping is on, fills each line with as many words as
// fit. It stops at maxLines, where 0 means no limit, so a result of exactly maxLines may have been
// cut short. PrintAt relies on this to learn whether more text follows.
std::vector<AnsiString> TRlCustomLabel::LayOut(const AnsiString& text, long double width, std::size_t maxLines) const
{
    const std::size_t limit = maxLines == 0 ? std::numeric_limits<std::size_t>::max() : maxLines;
    // An auto-sized label takes its width from its lines, so there is no fixed width to wrap at.
    const bool wrap = wordWrap_ && !autoSize_ && width > 0;
    std::vector<AnsiString> lines;
    auto full = [&] { return lines.size() >= limit; };
    auto wrapParagraph = [&](const AnsiString& para) {
        // An empty paragraph stays as a blank line, and one that fits is taken whole with its
        // leading and trailing blanks.
        if (para.empty() || TextWidth(para) <= width + kEpsilon) {
            lines.push_back(para);
            return;
        }
        AnsiString line;
        std::size_t pos = 0;
        while (pos < para.size() && !full()) {
            // The next word with the blanks in front of it.
            std::size_t wordStart = para.find_first_not_of(' ', pos);
            // Nothing but blanks is left, so they are dropped; the line built so far is added
            // after the loop.
            if (wordStart == AnsiString::npos)
                break;
            std::size_t wordEnd = para.find(' ', wordStart);
            if (wordEnd == AnsiString::npos)
                wordEnd = para.size();
            const std::string_view word = std::string_view(para).substr(wordStart, wordEnd - wordStart);
            // The candidate is built on the line itself and cut back when it does not fit.
            const std::size_t before = line.size();
            // Blanks between two words on a line are kept as written, but a line never begins with
            // the blanks that preceded its first word.
            if (!line.empty())
                line.append(para, pos, wordStart - pos);
            line += word;
            if (TextWidth(line) <= width + kEpsilon) {
                // fits: the line goes on
            } else if (before > 0) {
                // pos is not advanced, so the next turn meets the same word with an empty line and
                // either places it or breaks it up.
                line.resize(before);
                lines.push_back(std::move(line));
                // A moved-from string has no defined content, so it must be cleared before the
                // next line is built on it.
                line.clear();
                continue;  // the word starts the next line
            } else {
                line.clear();
                // A word wider than the box: as many characters as fit on each line, at least
                // one; the rest that fits starts the next line. Only the pieces are measured,
                // never the whole rest again, so a very long word costs its length.
                std::size_t at = 0;
                AnsiString piece;
                for (;;) {
                    // Starting at one character guarantees progress in a box narrower than a
                    // single letter. In a box three letters wide, "abcdefgh" gives the lines "abc"
                    // and "def".
                    std::size_t take = 1;
                    while (at + take < word.size() &&
                           TextWidth(piece.assign(word.substr(at, take + 1))) <= width + kEpsilon)
                        ++take;
                    if (at + take >= word.size()) {
                        // The last piece, "gh" in that example, stays open as the current line, so
                        // the following word can still join it.
                        line = AnsiString(word.substr(at));
                        break;
                    }
                    lines.emplace_back(word.substr(at, take));
                    at += take;
                    if (full())
                        return;
                }
            }
            pos = wordEnd;
        }
        // Once the limit is reached the open line is left out, which keeps the result within
        // maxLines.
        if (!line.empty() && !full())
            lines.push_back(std::move(line));
    };

    // Paragraphs as a string list splits text: CR LF, LF or CR end a line; a break at the
    // very end adds no empty line; an empty text has no line.
    std::size_t start = 0;
    while (start < text.size() && !full()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == AnsiString::npos)
            end = text.size();
        // The text "a\n\nb" gives "a", a blank line and "b"; "a\n" gives "a" alone, since the loop
        // ends when start reaches the end of the text.
        AnsiString para = text.substr(start, end - start);
        if (wrap)
            wrapParagraph(para);
        else
            lines.push_back(std::move(para));
        if (end == text.size())
            break;
        // CR LF counts as one break: in "a\r\nb" the break is at 1 and the next paragraph starts
        // at 3.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

void TRlCustomLabel::ResetPrint()
{
    TRlPrintable::ResetPrint();
    // The band calls this before a fresh step, so the text of a new record starts at its first
    // line even if the last one was left unfinished.
    nextLine_ = 0;
}

void TRlCustomLabel::PrintAt(int OffsetX, int OffsetY)
{
    // A text left unfinished goes on from nextLine_; a completed one starts over when it is
    // printed again.
    if (PrintComplete())
        nextLine_ = 0;
    TRlBounds box = PrintRect(OffsetX, OffsetY);
    // These settings decide how lines break and how high they are. A change in one of them throws
    // away the kept layout; width and text are compared separately below.
    const TLayoutKey key{font_->Name(), font_->Height(), int(font_->Style().Bits()), int(font_->Pitch()), wordWrap_,
                         autoSize_};
    if (!(kept_.Key == key)) {
        kept_ = {};
        kept_.Key = key;
    }
    // A negative height marks a layout whose line height has not been measured yet.
    if (kept_.LineHeight < 0)
        kept_.LineHeight = LineHeight();
    const long double lineHeight = kept_.LineHeight;
    // Only the lines this print can show are laid out, and one more to tell that more
    // follow: a long text costs what its box shows. The room is the most the box can
    // have, stretched as far as the band can grow; auto-size needs every line's width.
    std::size_t limit = 0;
    if (!autoSize_ && lineHeight > 0) {
        long double room = box.Height;
        TRlCustomBand* band = ParentBand();
        // The room reaches from the control's top to the lowest point the band can grow to, and is
        // never less than the box itself.
        if (autoStretch_ && band)
            room = std::max(room, band->PrintHeight() + band->StretchRoom() + kEpsilon - Size().Top);
        const long double fit = std::max<long double>(1, std::floor((room + kEpsilon) / lineHeight));
        // A huge quotient would not fit the integer types used below, so in that case the limit
        // stays 0 and the whole text is laid out.
        if (fit < static_cast<long double>(std::numeric_limits<int>::max() / 2))
            limit = std::size_t(nextLine_) + std::size_t(fit) + 1;
    }
    // A continued text reuses what the previous page laid out, laying out twice as far
    // when that is not enough, so a text over many pages costs its length.
    AnsiString text = Text();
    // Text() is evaluated on each print, so a changed field or expression shows up here and
    // replaces the kept lines.
    const bool same = kept_.Width == box.Width && kept_.Text == text;
    if (!same || (!kept_.Complete && (limit == 0 || kept_.Lines.size() < limit))) {
        // Suppose 21 lines are kept, 20 are printed and 20 more fit: the limit is 41, but 42 are
        // laid out. Doubling keeps the repeated work in proportion to the text's length.
        const std::size_t want = limit == 0 || !same ? limit : std::max(limit, 2 * kept_.Lines.size());
        kept_.Lines = LayOut(text, box.Width, want);
        // Fewer lines than asked for prove that the text ended. A text that ends exactly at the
        // limit counts as incomplete, which at worst costs one more layout.
        kept_.Complete = want == 0 || kept_.Lines.size() < want;
        kept_.Width = box.Width;
        kept_.Text = std::move(text);
    }
    const std::vector<AnsiString>& all = kept_.Lines;
    const TAlignment align = PrintAlignment();

    // The box shrinks or widens to the longest line, and the side the text is aligned to stays in
    // place. With Left 100, Width 300 and a longest line of 200, right alignment moves Left to 200
    // and centring moves it to 150.
    if (autoSize_) {
        long double widest = 0;
        for (const AnsiString& line : all)
            widest = std::max(widest, TextWidth(line));
        switch (align) {
        case taLeftJustify: break;
        case taRightJustify: box.Left += box.Width - widest; break;
        case taCenter: box.Left += (box.Width - widest) / 2; break;
        }
        box.Width = widest;
    }

    // The text may have become shorter since the last step, leaving nextLine_ beyond its end;
    // nothing is left to print then.
    const int remaining = std::max(0, int(all.size()) - nextLine_);
    int count = remaining;
    // Assumed complete, and taken back below only when lines remain that a continuing step can
    // print.
    SetPrintComplete(true);
    if (remaining > 0 && lineHeight > 0) {
        TRlCustomBand* band = ParentBand();
        const long double needed = remaining * lineHeight;
        if (autoStretch_ && band && needed > box.Height + kEpsilon) {
            // Grow the band so that the box's bottom reaches the text's bottom.
            const long double bandBottom = band->PrintHeight();
            const long double top = Size().Top;
            // Take five lines of 40, a top of 20 and a band of 120: the text ends at 220, so 100
            // more is wanted. If the band has room for only 60, it grows to 180 and the box
            // becomes 160 high, enough for four lines.
            long double want = std::max<long double>(0, top + needed - bandBottom);
            if (!band->CanStretch(want))
                want = band->StretchRoom();
            if (want > 0)
                band->Stretch(want);
            // Read after Stretch, so it uses the band's new height. The maximum keeps a box that
            // already reaches below the band from shrinking.
            box.Height = std::max(box.Height, band->PrintHeight() - top);
        }
        // Lines whose full height fits in the box; the first line always prints.
        const int fit = std::max(1, int(std::floor((box.Height + kEpsilon) / lineHeight)));
        if (fit < remaining) {
            // In the example above, four lines print now and the fifth waits for the next step.
            // Without auto-stretch or a band the text counts as complete, and lines that do not
            // fit are left out.
            count = fit;
            if (autoStretch_ && band)
                SetPrintComplete(false);
        }
    }

    // Drawn after stretching and auto-sizing, because only now is the box final.
    DrawBackground(box);
    TRlPrinter* printer = CurrentPrinter();
    TCanvas* canvas = CurrentCanvas();
    TRlCustomReport* report = Report();
    TRlExportFilter* filter = report && report->Exporting() ? report->ExportFilter() : nullptr;
    if (canvas) {
        // Must follow DrawBackground, which sets a solid brush. The clear style keeps text from
        // painting a background of its own.
        canvas->Font().Assign(font_.get());
        canvas->Brush().SetStyle(bsClear);
    }
    // All lines are clipped to the box, which matters when the first line prints although the box
    // is lower than one line.
    const TRect clip = printer ? PixelRect(*printer, box) : TRect{};
    for (int i = 0; i < count; ++i) {
        const AnsiString& line = all[std::size_t(nextLine_ + i)];
        const long double top = box.Top + i * lineHeight;
        // The anchor is the left edge, right edge or middle of the box. The filter gets it
        // together with the alignment, while the canvas needs a left position worked out from it.
        long double anchor = box.Left;
        if (align == taRightJustify)
            anchor = box.Left + box.Width;
        else if (align == taCenter)
            anchor = box.Left + box.Width / 2;
        if (canvas && !line.empty()) {
            // The width is measured on the canvas in its own pixels. With the anchor at 500 and a
            // width of 120, right-aligned text starts at 380 and centred text at 440.
            const int textWidth = canvas->TextWidth(line);
            int x = printer->PrinterPixelX(anchor);
            if (align == taRightJustify)
                x -= textWidth;
            else if (align == taCenter)
                x -= textWidth / 2;
            canvas->TextRect(clip, x, printer->PrinterPixelY(top), line);
        }
        // The filter also gets empty lines, which the canvas skips.
        if (filter)
            filter->PlaceText(anchor, top, font_.get(), Color(), align, line);
    }
    // An unfinished text keeps this position for its next step; a completed one is rewound at
    // once.
    nextLine_ += count;
    if (PrintComplete())
        nextLine_ = 0;
    DrawFrame(box);
}

// --- Data-bound printables ---------------------------------------------------------------

void TRlDataBound::SetDataSet(IRlDataSet* ds)
{
    // The data set is not owned. One that is also a component reports its removal through self_,
    // and DataSetRemoved then clears both pointers; one that is not must outlive its use here.
    dataSet_ = ds;
    // Remembered as a component: by the time its removal is notified, the data-set part
    // of the object is already gone.
    dataSetComponent_ = dynamic_cast<TComponent*>(ds);
    if (dataSetComponent_)
        dataSetComponent_->FreeNotification(self_);
}

IRlDataSet* TRlDataBound::EffectiveDataSet() const
{
    // The control's own data set wins. The report's is looked up on every call, so a later change
    // there takes effect without telling this control.
    if (dataSet_)
        return dataSet_;
    TRlCustomReport* report = self_->Report();
    return report ? report->DataSet() : nullptr;
}

void TRlDataBound::DataSetRemoved(TComponent* component)
{
    if (dataSetComponent_ && component == dataSetComponent_) {
        dataSet_ = nullptr;
        dataSetComponent_ = nullptr;
    }
}

namespace {

AnsiString FieldValue(IRlDataSet* ds, const AnsiString& field)
{
    // With no open data set or no current record the value is blank, so a report printed without
    // records shows empty fields instead of failing.
    if (!ds || field.empty() || !ds->Active() || ds->Eof())
        return AnsiString();
    return ds->FieldText(field);
}

}  // namespace

AnsiString TRlDBText::Text() const
{
    return FieldValue(EffectiveDataSet(), DataField());
}

void TRlDBText::Notification(TComponent* component, TOperation operation)
{
    TRlCustomLabel::Notification(component, operation);
    if (operation == TOperation::opRemove)
        DataSetRemoved(component);
}

// Evaluates the expression from left to right on each call. Terms are quoted texts, numbers and
// field names, joined by '+', and expectTerm switches between term and operator. The sign joins
// texts and does not add: 1+2 gives "12", and 'No. '+Id gives "No. 7" when Id is 7.
AnsiString TRlExpr::Text() const
{
    IRlDataSet* ds = dataSet_;
    if (!ds)
        if (TRlCustomReport* report = Report())
            ds = report->DataSet();

    const AnsiString& e = expression_;
    // Positions are counted from 1 in the message. The lambda throws and never returns; its return
    // type only lets the callers write it in a return statement.
    auto fail = [&](std::size_t pos, const char* what) -> AnsiString {
        throw EParserError("Invalid expression '" + e + "' at position " + IntToStr(long(pos + 1)) + ": " + what);
    };
    auto isIdentStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // A dot belongs to the name, so a dotted name reaches the data set as one field name.
    auto isIdentChar = [&](char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '.'; };

    AnsiString result;
    std::size_t i = 0;
    bool expectTerm = true;
    auto skipBlanks = [&] {
        while (i < e.size() && (e[i] == ' ' || e[i] == '\t'))
            ++i;
    };
    skipBlanks();
    // A blank expression is allowed and gives empty text, whereas a missing term after '+' is an
    // error.
    if (i == e.size())
        return result;
    while (true) {
        skipBlanks();
        if (expectTerm) {
            if (i >= e.size())
                return fail(i, "a term is missing");
            if (e[i] == '\'') {
                ++i;
                bool closed = false;
                while (i < e.size()) {
                    if (e[i] == '\'') {
                        // Two quotes inside a text stand for one: 'it''s' gives it's.
                        if (i + 1 < e.size() && e[i + 1] == '\'') {
                            result += '\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    result += e[i++];
                }
                if (!closed)
                    return fail(e.size() - 1, "unterminated text");
            } else if (e[i] >= '0' && e[i] <= '9') {
                // Digits and dots are copied as written and never turned into a number.
                while (i < e.size() && ((e[i] >= '0' && e[i] <= '9') || e[i] == '.'))
                    result += e[i++];
            } else if (isIdentStart(e[i])) {
                const std::size_t s = i;
                while (i < e.size() && isIdentChar(e[i]))
                    ++i;
                result += FieldValue(ds, e.substr(s, i - s));
            } else {
                return fail(i, "unexpected character");
            }
            expectTerm = false;
        } else {
            // The expression may end only where a '+' could follow, so one that ends in '+' fails
            // at the term check above.
            if (i >= e.size())
                break;
            if (e[i] != '+')
                return fail(i, "'+' expected");
            ++i;
            expectTerm = true;
        }
    }
    return result;
}

void TRlExpr::SetDataSet(IRlDataSet* ds)
{
    dataSet_ = ds;
    dataSetComponent_ = dynamic_cast<TComponent*>(ds);
    if (dataSetComponent_)
        dataSetComponent_->FreeNotification(this);
}

void TRlExpr::Notification(TComponent* component, TOperation operation)
{
    TRlCustomLabel::Notification(component, operation);
    // Clears both pointers when the data set goes away, after which Text falls back to the
    // report's data set.
    if (operation == TOperation::opRemove && dataSetComponent_ && component == dataSetComponent_) {
        dataSet_ = nullptr;
        dataSetComponent_ = nullptr;
    }
}

// --- Shapes ------------------------------------------------------------------------------

TRlShape::TRlShape(TComponent* owner)
    : TRlPrintable(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>())
{
}

TRlShape::~TRlShape() = default;

void TRlShape::PrintAt(int OffsetX, int OffsetY)
{
    const TRlBounds r = PrintRect(OffsetX, OffsetY);
    DrawBackground(r);
    TCanvas* canvas = CurrentCanvas();
    if (canvas) {
        const TRect px = PixelRect(*CurrentPrinter(), r);
        // Set after DrawBackground, which changes the brush for its fill.
        canvas->Pen().Assign(pen_.get());
        canvas->Brush().Assign(brush_.get());
        // The right and bottom edges of px lie just outside the rectangle, so lines along them are
        // drawn one pixel further in.
        const int right = px.Right > px.Left ? px.Right - 1 : px.Left;
        const int bottom = px.Bottom > px.Top ? px.Bottom - 1 : px.Top;
        auto line = [&](int x1, int y1, int x2, int y2) {
            canvas->MoveTo(x1, y1);
            canvas->LineTo(x2, y2);
        };
        switch (shape_) {
        case rlsRectangle: canvas->Rectangle(px); break;
        case rlsCircle: canvas->Ellipse(px); break;
        case rlsVertLine: {
            // The line runs through the middle: Left 10 and Right 21 give x = 15.
            const int x = (px.Left + px.Right) / 2;
            line(x, px.Top, x, px.Bottom);
            break;
        }
        case rlsHorLine: {
            const int y = (px.Top + px.Bottom) / 2;
            line(px.Left, y, px.Right, y);
            break;
        }
        case rlsTopAndBottom:
            line(px.Left, px.Top, px.Right, px.Top);
            line(px.Left, bottom, px.Right, bottom);
            break;
        case rlsRightAndLeft:
            line(px.Left, px.Top, px.Left, px.Bottom);
            line(right, px.Top, right, px.Bottom);
            break;
        }
    }
    DrawFrame(r);
}

// --- Pictures ----------------------------------------------------------------------------

void TRlCustomImage::DrawPicture(const TPicture* picture, int OffsetX, int OffsetY,
                                 const std::shared_ptr<const TGraphic>& stored)
{
    // The picture supplies the size and the pixels. When a stored graphic is given, the canvas
    // receives that one instead, so that a kept page holds the compact form.
    const TRlBounds r = PrintRect(OffsetX, OffsetY);
    DrawBackground(r);
    TCanvas* canvas = CurrentCanvas();
    if (canvas && picture && !picture->Empty()) {
        const TRect box = PixelRect(*CurrentPrinter(), r);
        std::shared_ptr<const TGraphic> graphic = picture->SharedGraphic();
        if (stretch_) {
            // Fills the whole box; the picture's proportions are not kept.
            canvas->StretchDraw(box, stored ? stored : graphic);
        } else {
            // Without stretching, one picture pixel takes one device pixel.
            const int pw = graphic->Width();
            const int ph = graphic->Height();
            int ox = 0;
            int oy = 0;
            if (center_) {
                // The offset is negative for a picture larger than the box. With a box 100 wide
                // and a picture of 160 it is -30, so the cut below takes 100 pixels starting at
                // 30, and both sides lose the same.
                ox = (box.Width() - pw) / 2;
                oy = (box.Height() - ph) / 2;
            }
            const TRect dest = Bounds(box.Left + ox, box.Top + oy, pw, ph);
            const bool inside = dest.Left >= box.Left && dest.Top >= box.Top && dest.Right <= box.Right &&
                                dest.Bottom <= box.Bottom;
            if (inside) {
                canvas->StretchDraw(dest, stored ? stored : graphic);
            } else {
                // Cut the picture to the box: the part that shows, as a bitmap of its own.
                const int left = std::max(box.Left, dest.Left);
                const int top = std::max(box.Top, dest.Top);
                const int right = std::min(box.Right, dest.Right);
                const int bottomEdge = std::min(box.Bottom, dest.Bottom);
                // Without an overlap there is nothing to cut, and only background and frame are
                // drawn.
                if (right > left && bottomEdge > top) {
                    const QImage part =
                        graphic->ToImage().copy(left - dest.Left, top - dest.Top, right - left, bottomEdge - top);
                    std::shared_ptr<const TGraphic> cut;
                    // A cut made for a kept page is packed as well, so the page does not hold
                    // decoded pixels.
                    if (stored) {
                        cut = TPackedPicture::FromImage(part);
                    } else {
                        auto bitmap = std::make_shared<TBitmap>();
                        bitmap->SetImage(part);
                        cut = std::move(bitmap);
                    }
                    canvas->StretchDraw(Rect(left, top, right, bottomEdge), cut);
                }
            }
        }
    }
    DrawFrame(r);
}

TRlImage::TRlImage(TComponent* owner) : TRlCustomImage(owner), picture_(std::make_unique<TPicture>()) {}
TRlImage::~TRlImage() = default;

void TRlImage::PrintAt(int OffsetX, int OffsetY)
{
    DrawPicture(picture_.get(), OffsetX, OffsetY);
}

namespace {

// The last few distinct pictures read from data fields, by their bytes: records that share
// a photo decode and pack it once, and the stored pages hold it once. Large pictures are
// not kept, so the kept pixels stay small.
struct TFieldPicture {
    std::shared_ptr<const std::string> Bytes;
    TPicture Picture;
    // Null until the picture is first printed on a kept page and SetPacked fills it in.
    std::shared_ptr<const TGraphic> Packed;
};

class TFieldPictureCache {
public:
    const TFieldPicture* Find(const std::string& bytes)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (*it->Bytes == bytes) {
                // A hit moves to the front, so the entry dropped when the list is full is the one
                // unused for longest. Splicing moves the node without copying it; the returned
                // pointer holds until Put drops that entry.
                entries_.splice(entries_.begin(), entries_, it);
                return &entries_.front();
            }
        return nullptr;
    }

    void Put(const std::shared_ptr<const std::string>& bytes, const TPicture& picture)
    {
        const TGraphic* g = picture.Graphic();
        // The limit is 4 * 1048576 = 4194304 pixels: 2048 by 2048 is just kept, 4000 by 3000 is
        // not. The 64-bit product keeps large sizes from overflowing.
        if (!g || std::int64_t(g->Width()) * g->Height() > kLargestKeptPixels)
            return;
        entries_.push_front({bytes, picture, nullptr});
        if (entries_.size() > kKept)
            entries_.pop_back();
    }

    void SetPacked(const std::shared_ptr<const std::string>& bytes, const std::shared_ptr<const TGraphic>& packed)
    {
        // Shared bytes are recognised by their pointer before the contents are compared. If the
        // picture was too large or has been dropped, nothing matches and nothing happens.
        for (TFieldPicture& e : entries_)
            if (e.Bytes == bytes || *e.Bytes == *bytes)
                e.Packed = packed;
    }

private:
    static constexpr std::size_t kKept = 8;
    static constexpr std::int64_t kLargestKeptPixels = 4 << 20;
    std::list<TFieldPicture> entries_;
};

TFieldPictureCache& FieldPictures()
{
    // Reports generate on one thread; the pictures' copies are not shared across threads.
    thread_local TFieldPictureCache cache;
    return cache;
}

}  // namespace

TRlDBImage::TRlDBImage(TComponent* owner)
    : TRlCustomImage(owner), TRlDataBound(this), picture_(std::make_unique<TPicture>())
{
}

TRlDBImage::~TRlDBImage() = default;

std::size_t TRlDBImage::TIdHash::operator()(const TRlBytesId& id) const
{
    std::size_t h = std::hash<std::uint64_t>{}(id.Source);
    // Each step multiplies before mixing in the next part, so the order counts and ids with two
    // numbers exchanged usually hash differently.
    for (const std::uint64_t v : {id.Version, std::uint64_t(id.Changes), std::uint64_t(id.Table),
                                  std::uint64_t(id.Record), std::uint64_t(id.Field)})
        h = h * 1000003u ^ std::hash<std::uint64_t>{}(v);
    return h;
}

void TRlDBImage::Remember(const TRlBytesId& id, const std::shared_ptr<const TGraphic>& packed)
{
    // Only names: the pictures live as long as the pages that hold them.
    constexpr std::size_t kNames = 1 << 16;
    // At 65536 names the ones whose pictures are gone are removed. If all are still in use the
    // whole table is emptied, which only means that those pictures are read again.
    if (keptPictures_.size() >= kNames) {
        std::erase_if(keptPictures_, [](const auto& e) { return e.second.expired(); });
        if (keptPictures_.size() >= kNames)
            keptPictures_.clear();
    }
    keptPictures_[id] = packed;
}

namespace {

// Records per job, and how many records ahead of the one printed are read and decoded.
constexpr int kAheadBatch = 8;
constexpr std::size_t kAheadRecords = 48;
// What a job reads at most, and the pixels it keeps decoded: camera-sized photos are
// read and decoded where they are printed, so what waits ahead stays a few megabytes.
constexpr std::size_t kAheadBytes = 4u << 20;
constexpr std::int64_t kAheadPixels = 2 << 20;

// One record's photo as a job read and decoded it.
struct TAheadPicture {
    std::optional<std::string> Bytes;  // none: not read, the data set is asked
    std::optional<TPicture> Decoded;   // none: decoded where it is printed
    std::exception_ptr Damaged;        // what decoding the bytes raised
};

// A batch leaves asQueued once: the job moves it to asRunning or the printing side to asDropped.
// Both use compare-exchange, so exactly one of them wins.
enum TAheadState : int { asQueued, asRunning, asDropped };

struct TAheadBatch {
    // Shared with the job, which may still look at the state after the batch itself is gone.
    std::shared_ptr<std::atomic<int>> State = std::make_shared<std::atomic<int>>(asQueued);
    std::future<std::vector<TAheadPicture>> Job;
    // Filled from Job by the first Take that needs it. A future gives its value only once, so the
    // batch's other records read it from here.
    std::optional<std::vector<TAheadPicture>> Result;

    // A job that has not started will not; one running is left to finish unless told.
    void Drop(bool wait)
    {
        int queued = asQueued;
        if (!State->compare_exchange_strong(queued, asDropped) && wait && Job.valid() && !Result)
            Job.wait();
    }
};

// Runs inside the background job. Each record keeps its bytes even when it is not decoded, so the
// printing side can decode it without reading it again.
std::vector<TAheadPicture> Decoded(std::vector<std::optional<std::string>> read)
{
    std::vector<TAheadPicture> out(read.size());
    std::int64_t pixels = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        out[i].Bytes = std::move(read[i]);
        if (!out[i].Bytes || out[i].Bytes->empty() || pixels > kAheadPixels)
            continue;
        try {
            TPicture picture;
            picture.LoadFromBytes(*out[i].Bytes);
            pixels += std::int64_t(picture.Width()) * picture.Height();
            // The picture that passes the limit is thrown away and later ones are not tried. With
            // three photos of 1200000 pixels and a limit of 2097152, the first is kept, the second
            // brings the sum to 2400000 and is dropped, and the third stays undecoded.
            if (pixels <= kAheadPixels)
                out[i].Decoded = std::move(picture);
        } catch (const EInvalidGraphic&) {
            // Kept instead of thrown, so that LoadPicture raises it when this record is printed
            // and not while another one is.
            out[i].Damaged = std::current_exception();
        } catch (...) {
            // Anything else (memory) is met again where the photo is printed.
        }
    }
    return out;
}

}  // namespace

// The records after the one printed, in order, each with its batch.
struct TRlDBImage::TAhead {
    struct TEntry {
        TRlBytesId Id;
        std::shared_ptr<TAheadBatch> Batch;
        std::size_t Index;
    };
    std::deque<TEntry> Entries;

    ~TAhead()
    {
        // Waits for running jobs behind the entries still held. Batches already let go by Clear or
        // Take are not waited for.
        for (TEntry& e : Entries)
            e.Batch->Drop(true);
    }

    void Clear()
    {
        for (TEntry& e : Entries)
            e.Batch->Drop(false);
        Entries.clear();
    }

    void DropFront(const std::shared_ptr<TAheadBatch>& batch)
    {
        // The entries of a batch stand next to each other, because Schedule appends a whole batch
        // at a time.
        while (!Entries.empty() && Entries.front().Batch == batch)
            Entries.pop_front();
    }

    // The record's photo if a job has it or is at it; none when the generation went
    // elsewhere than the records read ahead, or the job has not started (then this
    // record and the rest of its batch are read where they are printed).
    std::optional<TAheadPicture> Take(const TRlBytesId& id)
    {
        const auto at = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& e) { return e.Id == id; });
        if (at == Entries.end()) {
            Clear();
            return std::nullopt;
        }
        // Passes over records that were not asked for. The id is known to be in the queue, so it
        // cannot run empty here. A batch is dropped only when its last entry has gone, as an
        // earlier drop would lose the record being looked for.
        while (Entries.begin()->Id != id) {
            std::shared_ptr<TAheadBatch> passed = Entries.front().Batch;
            Entries.pop_front();
            if (Entries.front().Batch != passed)
                passed->Drop(false);
        }
        // A copy, because pop_front destroys the entry; it also keeps the batch alive to the end
        // of the call.
        const TEntry e = Entries.front();
        Entries.pop_front();
        TAheadBatch& b = *e.Batch;
        if (!b.Result) {
            int queued = asQueued;
            // The job has not started, so it is called off and the caller reads the record itself
            // instead of waiting behind other background work.
            if (b.State->compare_exchange_strong(queued, asDropped)) {
                DropFront(e.Batch);
                return std::nullopt;
            }
            try {
                // Blocks until the running job is done, and raises again what its reader threw.
                // The batch is then given up and its records are read where they are printed.
                b.Result = b.Job.get();
            } catch (...) {
                DropFront(e.Batch);
                return std::nullopt;
            }
        }
        // The reader may return fewer records than the batch has ids.
        if (e.Index >= b.Result->size())
            return std::nullopt;
        return std::move((*b.Result)[e.Index]);
    }

    void Schedule(const IRlDataSet& ds, const AnsiString& field)
    {
        // Starting empty, batches are asked for at 1, 9, 17 and so on up to 41 records ahead,
        // which makes 48 entries. The size is checked before each batch, so 47 waiting entries may
        // grow to 55.
        while (Entries.size() < kAheadRecords) {
            std::optional<TRlBytesAhead> ahead = ds.FieldBytesAhead(field, int(Entries.size()) + 1, kAheadBatch);
            if (!ahead || ahead->Ids.empty() || !ahead->Read)
                return;
            auto batch = std::make_shared<TAheadBatch>();
            // The job owns its reader and its state, nothing of the printable's.
            batch->Job = RunInBackground([state = batch->State, read = std::move(ahead->Read)] {
                int queued = asQueued;
                // The printing side called the batch off first, so nothing is read.
                if (!state->compare_exchange_strong(queued, asRunning))
                    return std::vector<TAheadPicture>();
                return Decoded(read(kAheadBytes));
            });
            for (std::size_t i = 0; i < ahead->Ids.size(); ++i)
                Entries.push_back({ahead->Ids[i], batch, i});
            if (ahead->Ids.size() < std::size_t(kAheadBatch))
                return;  // the last records
        }
    }
};

void TRlDBImage::LoadPicture()
{
    IRlDataSet* ds = EffectiveDataSet();
    std::string bytes;
    std::optional<TAheadPicture> ahead;
    // Forget the previous record first; otherwise PrintLoaded could file its packed picture under
    // the new record's id.
    id_.reset();
    packed_.reset();
    if (ds && !DataField().empty() && ds->Active() && !ds->Eof()) {
        // Without an id the record can be neither remembered nor read ahead, and its bytes come
        // straight from the data set.
        id_ = ds->FieldBytesId(DataField());
        if (id_) {
            // A page still holds this record's picture, so nothing is read or decoded. The queue
            // is left alone, and a later Take passes over this record's entry.
            if (const auto it = keptPictures_.find(*id_); it != keptPictures_.end())
                if (std::shared_ptr<const TGraphic> kept = it->second.lock()) {
                    picture_->SetGraphic(kept.get());
                    packed_ = std::move(kept);
                    bytes_.reset();
                    return;
                }
            if (!ahead_)
                ahead_ = std::make_unique<TAhead>();
            // Take comes before Schedule: it removes the current record from the queue, whose
            // length then tells Schedule how far ahead to ask.
            ahead = ahead_->Take(*id_);
            ahead_->Schedule(*ds, DataField());
        }
        if (ahead && ahead->Bytes) {
            bytes = std::move(*ahead->Bytes);
        } else {
            // A job's result without bytes is of no use, so its other members must not be looked
            // at below.
            ahead.reset();
            bytes = ds->FieldBytes(DataField());
        }
    }
    // No current record or an empty field: the old picture is removed so that it does not print
    // again.
    if (bytes.empty()) {
        picture_->Assign(nullptr);
        bytes_.reset();
        return;
    }
    // Finds the same photo under a different record, or one whose data set gives no id. The packed
    // form comes along if it was made before.
    if (const TFieldPicture* known = FieldPictures().Find(bytes)) {
        picture_->Assign(&known->Picture);
        packed_ = known->Packed;
        bytes_ = known->Bytes;
        return;
    }
    TPicture loaded;
    try {
        // Raised inside the try block, so damage found by a job is handled exactly like damage
        // found here.
        if (ahead && ahead->Damaged)
            std::rethrow_exception(ahead->Damaged);
        if (ahead && ahead->Decoded)
            loaded = std::move(*ahead->Decoded);
        else
            loaded.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& e) {
        // Without a handler the error leaves PrintAt and reaches the generator. With one, the
        // picture is cleared before the handler is called, and printing goes on with an empty box.
        if (!onPictureError_)
            throw;
        picture_->Assign(nullptr);
        bytes_.reset();
        onPictureError_(this, e.Message());
        return;
    }
    // Assigned and not moved, because loaded is still needed for the cache below.
    picture_->Assign(&loaded);
    // Shared by the cache and the packed picture's job, never copied again.
    bytes_ = std::make_shared<const std::string>(std::move(bytes));
    FieldPictures().Put(bytes_, loaded);
}

void TRlDBImage::PrintAt(int OffsetX, int OffsetY)
{
    LoadPicture();
    PrintLoaded(OffsetX, OffsetY);
}

void TRlDBImage::PrintLoaded(int OffsetX, int OffsetY)
{
    // Kept pages hold the field's picture compact: decoded pixels of every print would
    // make a long report's preview huge. Pages of an export pass are dropped once drawn.
    std::shared_ptr<const TGraphic> packed;
    const TRlPrinter* printer = CurrentPrinter();
    const TGraphic* loaded = std::as_const(*picture_).Graphic();
    // Needs a decoded picture and either its bytes or a packed form. Otherwise packed stays null
    // and DrawPicture uses the decoded graphic.
    if (printer && printer->KeepPages() && loaded && !loaded->Empty() && (bytes_ || packed_)) {
        if (!packed_) {
            packed_ = TPackedPicture::FromFileBytes(bytes_, *loaded);
            // Later records with the same bytes then get this packed picture from the cache and do
            // not pack it again.
            FieldPictures().SetPacked(bytes_, packed_);
        }
        packed = packed_;
        // Lets a later print of the same record skip reading and decoding for as long as some page
        // holds the picture.
        if (id_)
            Remember(*id_, packed_);
    }
    DrawPicture(picture_.get(), OffsetX, OffsetY, packed);
}

void TRlDBImage::Notification(TComponent* component, TOperation operation)
{
    TRlCustomImage::Notification(component, operation);
    if (operation == TOperation::opRemove)
        DataSetRemoved(component);
}
