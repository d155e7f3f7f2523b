/*
 * Turns RTF source into a document of paragraphs and runs in one pass over the bytes. Read sends
 * braces to a stack of states, backslashes to the control parser and other bytes to Byte, which
 * routes them by destination: document text, font table, colour table or nothing. Formatting lives
 * in the state and is restored when its group closes, while the tables and the paragraph being
 * built are shared by all groups. Fonts and colours are looked up as each character is stored, so
 * the tables must come before the text that uses them. A font name, size or colour left open falls
 * back to the caller's defaults.
 */
#include "richtext/rtf_reader.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace {

// Groups nested deeper than this are read as if they were not opened: the text stays,
// but their formatting is not undone at their end.
constexpr size_t kMaxDepth = 512;
// Digits of a control word's parameter beyond these are read but not counted.
constexpr int kMaxParamDigits = 10;
constexpr int kMaxHalfPoints = 3276;

// Destinations whose content is not document text.
constexpr std::array kSkippedDestinations = {
    "annotation", "atnid", "author", "bkmkend", "bkmkstart", "buptim", "colorschememapping",
    "comment", "company", "creatim", "datastore", "doccomm", "fldinst", "filetbl", "footer",
    "footerf", "footerl", "footerr", "footnote", "generator", "header", "headerf", "headerl",
    "headerr", "info", "keywords", "latentstyles", "listoverridetable", "listtable",
    "mmathPr", "nonshppict", "object", "operator", "pgdsctbl", "pict", "printim", "revtbl",
    "revtim", "rsidtbl", "stylesheet", "subject", "template", "themedata", "title",
    "xmlnstbl"};

enum class Destination { Text, FontTable, ColorTable, Skip };

// Everything here is scoped to a group: OpenGroup saves a copy and CloseGroup puts it back. What
// must outlive a group, such as the font table, is kept in the Reader instead.
struct State {
    Destination dest = Destination::Text;
    int fontNum = -1;      // -1: the document's default font
    int colorIndex = 0;    // 0: automatic colour
    int halfPoints = 0;    // 0: the default size
    TFontStyles style;
    TParaAlignment align = paLeftJustify;
    int ucSkip = 1;        // bytes that stand in for a \u character
};

class Reader {
public:
    Reader(std::string_view in, const TRichCharFormat& defaults, TParaAlignment alignment)
        : in_(in), defaults_(defaults), defaultAlign_(alignment)
    {
        state_.align = alignment;
    }

    TRichTextDocument Read()
    {
        bool opened = false;
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
            case '{':
                OpenGroup();
                opened = true;
                break;
            case '}':
                if (opened && stack_.size() == 1 && overflow_ == 0 && !para_.Runs.empty())
                    EndParagraph();  // the last paragraph keeps the document's formatting
                CloseGroup();
                if (opened && stack_.empty() && overflow_ == 0)
                    pos_ = in_.size();  // the document's own group has ended
                break;
            case '\\':
                ControlSequence();
                break;
            case '\r':
            case '\n':
                break;
            case '\t':
                Byte('\t');
                break;
            default:
                Byte(c);
                break;
            }
        }
        // Input that ends before its closing brace still yields its last paragraph. After a final
        // \par there are no runs, so no extra empty paragraph is added.
        if (!para_.Runs.empty())
            EndParagraph();
        return std::move(doc_);
    }

private:
    // A group starts with its parent's state, destination included, so a group nested in a skipped
    // one is skipped too. Past kMaxDepth only a count is kept, which lets the braces still pair
    // up: after 514 openings, two closings lower overflow_ and the third pops the stack.
    void OpenGroup()
    {
        if (stack_.size() >= kMaxDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
    }

    void CloseGroup()
    {
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty())
            return;  // a stray closing brace
        // Stores a font whose entry closed without a semicolon; after a semicolon no entry is
        // pending and none changes. It must run before state_ is replaced, as the destination is
        // read from there.
        if (state_.dest == Destination::FontTable)
            CommitFont();
        state_ = stack_.back();
        stack_.pop_back();
        skipBytes_ = 0;
    }

    void ControlSequence()
    {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<int> param;
        bool negative = false;
        // A minus sign belongs to the word only when a digit follows; otherwise it is left as
        // input.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ < in_.size() && IsDigit(in_[pos_])) {
            std::int64_t v = 0;
            int digits = 0;
            while (pos_ < in_.size() && IsDigit(in_[pos_])) {
                // Ten digits fit in 64 bits, so v cannot overflow before it is cut to INT32_MAX,
                // and its negative still fits an int. Further digits are passed over so that they
                // do not turn up as text.
                if (digits++ < kMaxParamDigits)
                    v = v * 10 + (in_[pos_] - '0');
                ++pos_;
            }
            v = std::min<std::int64_t>(v, INT32_MAX);
            param = int(negative ? -v : v);
        }
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;  // the delimiter belongs to the word
        ControlWord(word, param);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Byte(c);
            break;
        case '\'': {
            // \'e9 gives 14 * 16 + 9 = 233. A single hex digit counts as the whole value, and the
            // byte after it is read as ordinary input.
            int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
            int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
            if (hi < 0)
                break;  // a broken escape: nothing is read for it
            ++pos_;
            int v = hi;
            if (lo >= 0) {
                ++pos_;
                v = hi * 16 + lo;
            }
            Byte(char(v));
            break;
        }
        case '~':
            // The line breaker does not count this no-break space as a blank, so words joined by
            // it stay together.
            Byte(char(0xA0));
            break;
        case '_':
            Byte('-');
            break;
        case '*':
            // The mark must last until the next control word, so this returns before the reset
            // below.
            starred_ = true;
            return;
        case '\r':
        case '\n':
            EndParagraph();  // a backslash before a line end is \par
            break;
        default:
            break;  // \- optional hyphen, \| and the rest: nothing to show
        }
        starred_ = false;
    }

    void ControlWord(std::string_view w, std::optional<int> param)
    {
        const bool wasStarred = starred_;
        starred_ = false;
        // A bare switch word means on: \b gives 1 and \b0 gives 0.
        const int p = param.value_or(1);

        // Handled before the skip test, because binary data inside a skipped picture may hold
        // braces that would upset the group stack. The count is limited to the bytes left, and a
        // negative or absent one passes over nothing.
        if (w == "bin") {
            // Raw bytes follow the word; they are never text.
            const size_t n = size_t(std::max(0, param.value_or(0)));
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        if (state_.dest == Destination::Skip)
            return;
        if (w == "fonttbl") {
            state_.dest = Destination::FontTable;
            return;
        }
        if (w == "colortbl") {
            state_.dest = Destination::ColorTable;
            colour_ = {};
            return;
        }
        if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) !=
            kSkippedDestinations.end()) {
            state_.dest = Destination::Skip;
            return;
        }
        if (wasStarred) {
            // An optional destination we do not know: skipped whole.
            state_.dest = Destination::Skip;
            return;
        }
        if (state_.dest == Destination::FontTable) {
            if (w == "f") {
                // \f starts a new entry, so a name still pending is first stored under the old
                // number.
                CommitFont();
                fontNum_ = p;
            }
            return;
        }
        if (state_.dest == Destination::ColorTable) {
            const int v = std::clamp(p, 0, 255);
            if (w == "red")
                colour_.r = v, colour_.set = true;
            else if (w == "green")
                colour_.g = v, colour_.set = true;
            else if (w == "blue")
                colour_.b = v, colour_.set = true;
            return;
        }

        // Both words end a paragraph, so the document does not tell a \line break from a \par.
        if (w == "par" || w == "line") {
            EndParagraph();
        } else if (w == "pard") {
            // Back to the caller's alignment, which need not be left; character formatting is
            // untouched.
            state_.align = defaultAlign_;
        } else if (w == "ql") {
            state_.align = paLeftJustify;
        } else if (w == "qr") {
            state_.align = paRightJustify;
        } else if (w == "qc") {
            state_.align = paCenter;
        } else if (w == "qj") {
            state_.align = paJustify;
        } else if (w == "plain") {
            state_.fontNum = -1;
            state_.colorIndex = 0;
            state_.halfPoints = 0;
            state_.style = {};
        } else if (w == "b") {
            SetStyle(fsBold, p != 0);
        } else if (w == "i") {
            SetStyle(fsItalic, p != 0);
        } else if (w == "ul") {
            SetStyle(fsUnderline, p != 0);
        } else if (w == "ulnone") {
            SetStyle(fsUnderline, false);
        } else if (w == "strike") {
            SetStyle(fsStrikeOut, p != 0);
        } else if (w == "fs") {
            // A missing, zero or negative size leaves the current one in force.
            if (param && *param > 0)
                state_.halfPoints = std::min(*param, kMaxHalfPoints);
        } else if (w == "cf") {
            state_.colorIndex = std::max(0, p);
        } else if (w == "f") {
            state_.fontNum = p;
        } else if (w == "deff") {
            defaultFont_ = p;
        } else if (w == "tab") {
            Byte('\t');
        } else if (w == "emdash") {
            Byte(char(0x97));
        } else if (w == "endash") {
            Byte(char(0x96));
        } else if (w == "bullet") {
            Byte(char(0x95));
        } else if (w == "lquote") {
            Byte(char(0x91));
        } else if (w == "rquote") {
            Byte(char(0x92));
        } else if (w == "ldblquote") {
            Byte(char(0x93));
        } else if (w == "rdblquote") {
            Byte(char(0x94));
        } else if (w == "uc") {
            state_.ucSkip = std::clamp(p, 0, 16);
        } else if (w == "u" && param) {
            Unicode(*param);
        }
    }

    void SetStyle(TFontStyle s, bool on)
    {
        if (on)
            state_.style.Include(s);
        else
            state_.style.Exclude(s);
    }

    void Unicode(int value)
    {
        const char16_t unit = char16_t(value < 0 ? value + 65536 : value);
        const AnsiString ansi = QStringToAnsi(QString(QChar(unit)));
        for (char c : ansi)
            Byte(c);
        skipBytes_ = state_.ucSkip;
    }

    void Byte(char c)
    {
        if (skipBytes_ > 0) {
            --skipBytes_;  // the stand-in of the \u character before
            return;
        }
        switch (state_.dest) {
        case Destination::Text:
            AppendText(c);
            break;
        case Destination::FontTable:
            if (c == ';')
                CommitFont();
            else
                fontName_ += c;
            break;
        case Destination::ColorTable:
            if (c == ';') {
                // An entry without components stands for the automatic colour. In
                // "\colortbl;\red255;" entry 0 is empty and entry 1 is RGB(255, 0, 0), so \cf1 is
                // red.
                colours_.push_back(colour_.set ? std::optional<TColor>(RGB(colour_.r, colour_.g, colour_.b))
                                               : std::nullopt);
                colour_ = {};
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    void CommitFont()
    {
        // A name with no number before it, or a blank one, stores nothing, so an earlier entry
        // stays.
        if (fontNum_ >= 0) {
            AnsiString name = Trim(fontName_);
            if (!name.empty())
                fonts_[fontNum_] = name;
        }
        fontNum_ = -1;
        fontName_.clear();
    }

    TRichCharFormat CurrentFormat() const
    {
        TRichCharFormat f = defaults_;
        // Without \f the \deff number is looked up; a number missing from the table leaves the
        // caller's font name.
        auto font = fonts_.find(state_.fontNum >= 0 ? state_.fontNum : defaultFont_);
        if (font != fonts_.end())
            f.FontName = font->second;
        if (state_.halfPoints > 0)
            f.HalfPoints = state_.halfPoints;
        f.Style = state_.style;
        // Index 0, an index past the table and an empty entry all keep the default colour.
        if (state_.colorIndex > 0 && size_t(state_.colorIndex) < colours_.size() &&
            colours_[size_t(state_.colorIndex)])
            f.Color = *colours_[size_t(state_.colorIndex)];
        return f;
    }

    void AppendText(char c)
    {
        const TRichCharFormat f = CurrentFormat();
        // A run grows while the format stays equal, so a formatting word that changes nothing
        // starts no new run.
        if (para_.Runs.empty() || !(para_.Runs.back().Format == f))
            para_.Runs.push_back({AnsiString(), f});
        para_.Runs.back().Text += c;
    }

    void EndParagraph()
    {
        // The alignment in force at the end counts, so a \qc after the text still centres the
        // whole paragraph.
        para_.Alignment = state_.align;
        para_.EndFormat = CurrentFormat();
        doc_.AddParagraph(std::move(para_));
        para_ = {};
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A view only: the caller's bytes must outlive the reader.
    std::string_view in_;
    size_t pos_ = 0;
    TRichCharFormat defaults_;
    TParaAlignment defaultAlign_;
    State state_;
    std::vector<State> stack_;
    size_t overflow_ = 0;
    bool starred_ = false;
    int skipBytes_ = 0;

    std::map<int, AnsiString> fonts_;
    int defaultFont_ = -1;
    int fontNum_ = -1;
    AnsiString fontName_;
    struct {
        int r = 0, g = 0, b = 0;
        bool set = false;
    } colour_;
    std::vector<std::optional<TColor>> colours_;

    TRichParagraph para_;
    TRichTextDocument doc_;
};

}  // namespace

bool LooksLikeRtf(std::string_view text)
{
    // Texts under five bytes give a shorter substr and compare unequal. The match is exact, so a
    // leading blank makes the text plain.
    return text.substr(0, 5) == "{\\rtf";
}

TRichTextDocument ReadRtf(std::string_view rtf, const TRichCharFormat& defaults,
                          TParaAlignment alignment)
{
    return Reader(rtf, defaults, alignment).Read();
}
