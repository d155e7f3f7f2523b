#include "xpexport/html_filter.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/rounding.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "report/band.h"
#include "report/printables.h"
#include "xpexport/settings.h"

#include <memory>

namespace {

constexpr const char* kDisplayName = "HTML Document";
constexpr const char* kExtension = "htm";

// Link styles and navigator bar colours.
constexpr const char* kNavBackground = "#0B03A0";
constexpr const char* kNavForeground = "#FFFFFF";
constexpr const char* kNavHover = "#FBA71A";

TXpHTMLSettings& Settings() { return *ExportSettings().HTML(); }

// The part of a path after its last delimiter. Only "/" separates folders here: a
// colon or backslash is part of a name, as the page names made from BaseName keep it.
FilePath NamePart(const FilePath& path) { return ExtractFileName(path); }

// Everything up to and including the last delimiter.
FilePath FolderPart(const FilePath& path) { return ExtractFilePath(path); }

AnsiString TextDecorationCss(TFontStyles style)
{
    if (!style.Contains(fsUnderline) && !style.Contains(fsStrikeOut))
        return {};
    AnsiString s = "; text-decoration:";
    if (style.Contains(fsUnderline))
        s += " underline";
    if (style.Contains(fsStrikeOut))
        s += " line-through";
    return s;
}

// Puts the process's current directory back when the scope ends, also on an error.
class TCurrentDirRestorer {
public:
    TCurrentDirRestorer() : saved_(GetCurrentDir()) {}
    ~TCurrentDirRestorer() { SetCurrentDir(saved_); }
    TCurrentDirRestorer(const TCurrentDirRestorer&) = delete;
    TCurrentDirRestorer& operator=(const TCurrentDirRestorer&) = delete;

private:
    FilePath saved_;
};

}  // namespace

AnsiString HtmlFileNameLink(const FilePath& name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const AnsiString ansi = Utf8ToAnsi(name);
    if (AnsiToUtf8(ansi) == name) {
        // A quote, which no Windows name holds, would end the attribute.
        AnsiString link;
        for (char c : ansi)
            link += c == '"' ? AnsiString("%22") : AnsiString(1, c);
        return link;
    }
    // Any other name goes as a URL: its UTF-8 bytes, percent-escaped outside the
    // unreserved characters and the folder delimiter.
    AnsiString url;
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

TXpHTMLFilter::~TXpHTMLFilter() = default;

AnsiString TXpHTMLFilter::GetFileExtension() { return kExtension; }

AnsiString TXpHTMLFilter::GetDisplayName() { return kDisplayName; }

void TXpHTMLFilter::Out(const AnsiString& bytes)
{
    if (OutStream)
        OutStream->WriteString(bytes);
}

// ---------------------------------------------------------------------------------------
// Start of a pass

void TXpHTMLFilter::BeginDocument()
{
    TXpHTMLSettings& s = Settings();
    TXpExportSettings& es = ExportSettings();

    if (s.UseTextLinks()) {
        FirstLinkLabel = s.FirstLinkText();
        PrevLinkLabel = s.PrevLinkText();
        NextLinkLabel = s.NextLinkText();
        LastLinkLabel = s.LastLinkText();
        NavigatorFont = "arial";
    } else if (s.GraphicNavUseWebdings()) {
        FirstLinkLabel = "9";
        PrevLinkLabel = "3";
        NextLinkLabel = "4";
        LastLinkLabel = ":";
        NavigatorFont = "webdings";
    } else {
        FirstLinkLabel = "&#217;";
        PrevLinkLabel = "&#215;";
        NextLinkLabel = "&#216;";
        LastLinkLabel = "&#218;";
        NavigatorFont = "wingdings";
    }

    // The last four characters ("." and the three of "htm") go, whatever they are.
    BaseName = DropLastCharacters(OutputFileName, 4);

    ImageUrlPrefix = Trim(s.ImageDir());
    ImageFolder = FolderPart(OutputFileName);
    if (!ImageUrlPrefix.empty()) {
        TCurrentDirRestorer restore;
        SetCurrentDir(ImageFolder);  // a failure leaves the folder relative to the old one
        // Backslashes separate folders here as in the SRC values made from the same text,
        // so the files land where the pages look for them. The setting is report text;
        // the folder it names is a path.
        ImageFolder = AddTrailingBackslash(
            ExpandFileName(AnsiToUtf8(ReplaceAllIgnoreCase(ImageUrlPrefix, "\\", "/"))));
        if (!DirectoryExists(ImageFolder))
            MakeDirectories(ImageFolder);  // a failure shows at the first picture file
        ImageUrlPrefix = ReplaceAllIgnoreCase(AddTrailingBackslash(ImageUrlPrefix), "\\", "/");
    }

    es.PageFiles()->Clear();
    es.ImageCount = 0;
    es.ImageFiles()->Clear();

    if (s.SingleFile()) {
        es.PageFiles()->Add(NamePart(OutputFileName));
        return;
    }
    // Every page name is fixed now, so each page can link to any other.
    for (int i = 1; i <= PageCount; ++i) {
        FilePath name = PageFileName(i);
        if (es.OnMakeRepFileName)
            es.OnMakeRepFileName(this, name, i);
        es.PageFiles()->Add(name);
    }
}

// ---------------------------------------------------------------------------------------
// Page files

void TXpHTMLFilter::BeginPage()
{
    TXpHTMLSettings& s = Settings();
    TXpExportSettings& es = ExportSettings();
    if (s.SingleFile() && PageNo > 1)
        return;  // later pages go on into the one file

    FilePath path;
    if (s.SingleFile()) {
        path = OutputFileName;
    } else {
        // A pass can print more pages than the printer held when it began; those pages
        // get the ordinary numbered names.
        while (es.PageFiles()->Count() < PageNo) {
            const int n = es.PageFiles()->Count() + 1;
            FilePath name = PageFileName(n);
            if (es.OnMakeRepFileName)
                es.OnMakeRepFileName(this, name, n);
            es.PageFiles()->Add(name);
        }
        path = FolderPart(BaseName) + (*es.PageFiles())[PageNo - 1];
    }

    try {
        // Written beside its name and put in place at the page's end, so a page cut short
        // by an error never replaces a whole one.
        OutStream = std::make_unique<TReplacingFileStream>(path);
    } catch (const Exception&) {
        OutStream.reset();
        ReportCreateFailure();
        return;
    }
    WriteHtmlHeader();
}

void TXpHTMLFilter::WriteHtmlHeader()
{
    TXpHTMLSettings& s = Settings();
    AnsiString h;
    h += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 transitional//EN\">";
    h += kCrLf;
    h += "<HTML> <HEAD>";
    h += kCrLf;
    h += "<TITLE>" + DocumentTitle + "</TITLE>" + kCrLf;
    h += "<META HTTP-EQUIV=\"Content-Style-Type\" CONTENT=\"text/css\">";
    h += kCrLf;
    h += "<META NAME=\"Keywords\" CONTENT=\"" + s.Keywords() + "\">" + kCrLf;
    h += "<META NAME=\"Author\" CONTENT=\"" + s.Author() + "\">" + kCrLf;
    h += "<META NAME=\"Creator\" CONTENT=\"" + s.Creator() + "\">" + kCrLf;
    h += AnsiString("<META NAME=\"Producer\" CONTENT=\"XpFilters V") + kXpPackVersion +
         " for Relato (" + kXpWebAddress + ")\">" + kCrLf;
    if (!s.SingleFile() && s.ShowNavigator()) {
        h += AnsiString("<STYLE>") + kCrLf + "<!--" + kCrLf;
        const struct {
            const char* opening;
            const char* colour;
        } rules[] = {{"  A:link {font: 18pt ", kNavForeground},
                     {"  A:visited {font: 18pt ", kNavForeground},
                     {"  A:hover {font: 18pt ", kNavHover}};
        for (const auto& r : rules)
            h += r.opening + NavigatorFont + "; text-decoration: none; color: " + r.colour +
                 "; background-color: " + kNavBackground + "}" + kCrLf;
        h += AnsiString("-->") + kCrLf + "</STYLE>";
    }
    h += AnsiString("</HEAD>") + kCrLf + "<BODY BGCOLOR = \"#FFFFFF\">" + kCrLf;
    Out(h);
}

int TXpHTMLFilter::SingleFileOffset()
{
    if (!Settings().SingleFile())
        return 0;
    return RoundInt((PageHeight + 2) * (PageNo - 1));
}

// ---------------------------------------------------------------------------------------
// Text

AnsiString TXpHTMLFilter::EscapeText(const AnsiString& Text)
{
    // One pass gives what the four successive replacements give: "&" first, so the
    // references made for "<", ">" and blanks are not escaped again.
    AnsiString r;
    r.reserve(Text.size() + Text.size() / 4);
    for (char c : Text) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case ' ': r += "&nbsp;"; break;
        default: r += c; break;
        }
    }
    return r;
}

void TXpHTMLFilter::WriteText(const AnsiString& Text, const TXpTextRec& Item)
{
    const long double y = Item.Y + SingleFileOffset();
    long double x = Item.X;
    if (Item.Alignment == taRightJustify)
        x = x - Item.Width - 2;
    else if (Item.Alignment == taCenter)
        x = x - Item.Width / 2 - 1;

    AnsiString m = "<DIV STYLE=\"position: absolute; top: ";
    m += FormatNumber(y) + "px; left: " + FormatNumber(x) + "px; width: " +
         FormatNumber(Item.Width * 2.5L) + "px; font:";
    if (Item.Font.FontStyle.Contains(fsItalic))
        m += " italic";
    if (Item.Font.FontStyle.Contains(fsBold))
        m += " bold";
    m += " " + IntToStr(Item.Font.FontSize) + "pt " + Item.Font.FontName +
         TextDecorationCss(Item.Font.FontStyle) + "; color: #" +
         ColorToHtmlHex(Item.Font.FontColor) + "\">" + Text + "</DIV>";

    if (LabelMode) {
        LabelLines->Add(m);
        return;
    }
    Out(m + kCrLf);
}

// ---------------------------------------------------------------------------------------
// Boxes and borders

AnsiString TXpHTMLFilter::HtmlBorderCss(const TRlFrame* Frame)
{
    if (!Frame || !Frame->DrawsAnySide())
        return {};
    const AnsiString side = IntToStr(Frame->Width()) + "px solid #" + ColorToHtmlHex(Frame->Color());
    AnsiString s;
    if (Frame->DrawTop())
        s += "; border-top: " + side;
    if (Frame->DrawRight())
        s += "; border-right: " + side;
    if (Frame->DrawBottom())
        s += "; border-bottom: " + side;
    if (Frame->DrawLeft())
        s += "; border-Left: " + side;
    return s;
}

void TXpHTMLFilter::WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
                             bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup)
{
    const long double y = R.Y + SingleFileOffset();
    Markup = "<DIV STYLE=\"font: 0pt";
    if (Filled)
        Markup += "; background-color: #" + ColorToHtmlHex(Color);
    Markup += "; position: absolute; top: " + FormatNumber(y) + "px; left: " + FormatNumber(R.X) +
              "px; width: " + FormatNumber(R.Width) + "px; height: " + FormatNumber(R.Height) +
              "px" + HtmlBorderCss(Frame) + "\"></DIV>";
}

// ---------------------------------------------------------------------------------------
// Pictures

FilePath TXpHTMLFilter::ImageFileName()
{
    return ImageFolder + NamePart(BaseName) + "_I" +
           IntToStrPadded(ExportSettings().ImageCount + 1, 4);
}

void TXpHTMLFilter::FindReusableImage(TObject* Control, bool& UniqueImage, int& ReuseImageIndex)
{
    TXpExportSettings& es = ExportSettings();
    UniqueImage = UniqueImage || dynamic_cast<const TRlDBImage*>(Control) != nullptr;
    ReuseImageIndex = -1;
    if (es.OnEncodeGraphic)
        es.OnEncodeGraphic(this, Control, UniqueImage, ReuseImageIndex);
    const TStringList& files = *es.ImageFiles();
    if (UniqueImage) {
        ReuseImageIndex = -1;
    } else if (ReuseImageIndex < -1 || ReuseImageIndex >= files.Count()) {
        ReuseImageIndex = -1;
    } else if (ReuseImageIndex == -1) {
        ReuseImageIndex = files.IndexOfObject(Control);
    }
}

AnsiString TXpHTMLFilter::HtmlImageDiv(TObject* Control, const TFloatRect& R, const AnsiString& Src,
                                       const AnsiString& Alt)
{
    const long double y = R.Y + SingleFileOffset();
    const auto* printable = dynamic_cast<const TRlPrintable*>(Control);
    AnsiString m = "<DIV STYLE=\"position: absolute; top: ";
    m += FormatNumber(y) + "px; left: " + FormatNumber(R.X) + "px; width: " + FormatNumber(R.Width) +
         "px; height: " + FormatNumber(R.Height) + "px" +
         HtmlBorderCss(printable ? &printable->Frame() : nullptr) + "\">" + "<IMG SRC=\"" + Src +
         "\" ALT=\"" + Alt + "\"></DIV>";
    return m;
}

// One picture: an earlier file of the same printable is reused unless the picture must be
// stored anew; a new one is drawn (or taken as given), saved and listed.
void TXpHTMLFilter::PlacePicture(TObject* Control, TGraphic* Given, TRlShape* Shape,
                                 const TFloatRect& R, bool UniqueImage, AnsiString& Markup)
{
    TXpHTMLSettings& s = Settings();
    TXpExportSettings& es = ExportSettings();
    auto* printable = dynamic_cast<TRlPrintable*>(Control);
    if (!printable && !Given && !Shape)
        return;  // nothing to draw a picture from

    int index = -1;
    FindReusableImage(Control, UniqueImage, index);
    AnsiString src, alt;
    if (index >= 0) {
        src = (*es.ImageFiles())[index];
    } else {
        FilePath fileName = ImageFileName();
        if (es.OnMakeImgFileName)
            es.OnMakeImgFileName(this, fileName, alt, PageNo);

        std::unique_ptr<TBitmap> drawn;
        TBitmap* picture = dynamic_cast<TBitmap*>(Given);
        if (Shape)
            drawn = ShapeBitmap(Shape, s.ImagePixelFormat());
        else if (!picture)
            drawn = PictureBitmap(printable, s.ImagePixelFormat());
        if (drawn)
            picture = drawn.get();
        const FilePath written =
            SaveImageFile(picture, s.ExportImageFormat(), s.JPEGQuality(), fileName);

        src = ImageUrlPrefix + HtmlFileNameLink(NamePart(written));
        index = es.ImageFiles()->AddObject(src, Control);
        ++es.ImageCount;
    }
    Markup = HtmlImageDiv(Control, R, src, alt);
    NotifyEncodeGraphicDone(this, Control, index);
}

void TXpHTMLFilter::WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R,
                                 bool UniqueImage, AnsiString& Markup)
{
    Markup.clear();
    if (!Settings().ExportImages())
        return;
    PlacePicture(Control, Graphic, nullptr, R, UniqueImage, Markup);
}

void TXpHTMLFilter::WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup)
{
    Markup.clear();
    PlacePicture(Shape, nullptr, Shape, R, false, Markup);
}

// ---------------------------------------------------------------------------------------
// Page end

AnsiString TXpHTMLFilter::NavigatorLinks()
{
    const TStringList& files = *ExportSettings().PageFiles();
    auto target = [&](bool has, int index) -> AnsiString {
        if (!has || index < 0 || index >= files.Count())
            return {};
        return "HREF=\"" + HtmlFileNameLink(files[index]) + "\" ";
    };
    auto link = [](const AnsiString& target, const char* title, const AnsiString& label) {
        return "<A " + target + "TITLE=\"" + title + "\">" + label + "</A>";
    };
    const bool back = PageNo != 1;
    const bool ahead = PageNo != PageCount;
    return link(target(back, 0), "First Page", FirstLinkLabel) + "&nbsp;" +
           link(target(back, PageNo - 2), "Previous Page", PrevLinkLabel) + "&nbsp;" +
           link(target(ahead, PageNo), "Next Page", NextLinkLabel) + "&nbsp;" +
           link(target(ahead, PageCount - 1), "Last Page", LastLinkLabel);
}

void TXpHTMLFilter::WriteFileEnd()
{
    Out(AnsiString("</BODY>") + kCrLf + "</HTML>" + kCrLf);
    if (auto* file = dynamic_cast<TReplacingFileStream*>(OutStream.get()))
        file->Commit();
    OutStream.reset();
}

void TXpHTMLFilter::WriteBand(TRlCustomBand* Band, const TFloatRect& R)
{
    if (!OutStream) {
        BandBuffer.clear();
        BandOpen = false;
        return;
    }
    TXpDocumentFilter::WriteBand(Band, R);
}

void TXpHTMLFilter::ClosePage()
{
    if (Aborted || PageNo == 0)
        return;
    if (!OutStream) {
        // A single file already ended (a pass longer than the printer's page count):
        // nothing of this page may reach the next one.
        BandBuffer.clear();
        BandOpen = false;
        return;
    }
    TXpHTMLSettings& s = Settings();

    if (!BandBuffer.empty()) {
        Out(BandBuffer);
        BandBuffer.clear();
    }
    BandOpen = false;

    if (PageFrame && PageFrame->DrawsAnySide()) {
        const long double w = PageWidth - MarginLeft - MarginRight;
        const long double h = PageHeight - MarginTop - MarginBottom;
        const long double top = SingleFileOffset() + MarginTop;
        Out("<DIV STYLE=\"position: absolute; top: " + FormatNumber(top) + "px; left: " +
            FormatNumber(MarginLeft) + "px; width: " + FormatNumber(w) + "px; height: " +
            FormatNumber(h) + "px " + HtmlBorderCss(PageFrame.get()) + "\"></DIV>" + kCrLf);
    }

    if (s.SingleFile()) {
        Out("<DIV STYLE=\"position: absolute; top: " + FormatNumber(PageNo * PageHeight) +
            "px\"><HR SIZE= " + FormatNumber(2) + " WIDTH= " + FormatNumber(PageWidth - 10) +
            " NOSHADE></DIV>" + kCrLf);
    } else if (s.ShowNavigator() && PageCount > 1) {
        Out("<DIV STYLE=\"position: absolute; top: " + FormatNumber(PageHeight) + "px; left: " +
            FormatNumber(MarginLeft) + "px; font: 18pt " + NavigatorFont + "; color: " +
            kNavForeground + "; background: " + kNavBackground + "\">" + NavigatorLinks() +
            "</DIV>" + kCrLf);
    }

    if (!s.SingleFile() || PageNo == PageCount)
        WriteFileEnd();
}

void TXpHTMLFilter::EndDocument()
{
    // Only a pass that ended inside a page leaves a file open: give it its pending items
    // and its end, so the page that was written reads as a whole page. A pass the user
    // cancelled keeps the old file instead.
    if (!OutStream)
        return;
    if (PassCancelled()) {
        OutStream.reset();
        return;
    }
    if (!BandBuffer.empty()) {
        Out(BandBuffer);
        BandBuffer.clear();
    }
    BandOpen = false;
    WriteFileEnd();
}

TRlExportFilterClass XpHTMLFilterClass() { return FilterClassOf<TXpHTMLFilter>(); }
