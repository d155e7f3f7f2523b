/*
 * Maps names in form text to members of small classes, so that the form reader can fill them and
 * the writer can save them. Each class passes its base's table to PublishedTable and adds its own
 * entries in DefineProperties. Containers adopt children in ReadChild, list them for the writer in
 * GetChildren, and drop freed ones in Notification. TFilters holds no settings itself and forwards
 * to the one Shared() instance, which keeps its values until ResetShared runs.
 * RegisterFixtureClasses has to run before a form naming these classes or colours is read.
 */
#pragma once
// Small component classes shaped like the report forms and export components the
// form reader must handle: nested owned objects, bands adopting printables, a shared
// settings object reached through a component, events and references.
#include "base/component.h"
#include "base/formstream.h"
#include "base/res_strings.h"

#include <memory>
#include <string>
#include <vector>

namespace fixtures {

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
// Names match the enum values by position, so both lists must keep the same order.
inline const TEnumNames kFontStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
inline const TEnumNames kAlignmentNames{"taLeftJustify", "taRightJustify", "taCenter"};

// One byte wide, unlike the enums above, so property access must respect the size of the member.
enum TPaperSize : unsigned char { fpA3, fpA4, fpLetter };
inline const TEnumNames kPaperNames{"fpA3", "fpA4", "fpLetter"};

constexpr int clBlack = 0x000000;
constexpr int clWhite = 0xFFFFFF;
// The cast makes this the negative int -2147483640. Text giving $80000008 has to arrive at the
// same int, or the colour would not be found by name when written.
constexpr int clWindowText = int(0x80000008);

inline void RegisterTestColours()
{
    // A colour outside this map is written as a decimal number, for example 0x123456 as 1193046.
    RegisterIdentMap(kColourIdents, {{"clBlack", clBlack}, {"clWhite", clWhite}, {"clWindowText", clWindowText}});
}

class TFont : public TPersistent {
public:
    AnsiString ClassName() const override { return "TFont"; }
    // The inherited entries come first and the class's own follow, which is also the order in
    // which values are written.
    const TPropertyList& Published() const override { return PublishedTable<TFont>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TFont>& p)
    {
        // Default decides whether the value is written; it does not set the member. The
        // initialiser below must give the same value, or reading a form that leaves the property
        // out would not restore what was saved.
        p.Colour("Color", &TFont::color).Default(clWindowText);
        p.Int("Height", &TFont::height).Default(-13);
        // The rule is asked at each write. An empty name passes it but is still left out, since
        // empty texts are not written.
        p.Text("Name", &TFont::name).StoredWhen([](const TFont& f) { return f.name != "MS Sans Serif"; });
        p.Set("Style", kFontStyleNames, &TFont::style);
    }
    int color = clWindowText;
    int height = -13;
    AnsiString name = "MS Sans Serif";
    TFontStyles style;
};

class TFrame : public TPersistent {
public:
    AnsiString ClassName() const override { return "TRlFrame"; }
    const TPropertyList& Published() const override { return PublishedTable<TFrame>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TFrame>& p)
    {
        // Without an explicit Default, False and zero count as the default, so an untouched frame
        // writes nothing.
        p.Bool("DrawBottom", &TFrame::drawBottom);
        p.Bool("DrawTop", &TFrame::drawTop);
        p.Colour("Color", &TFrame::color);
    }
    bool drawBottom = false;
    bool drawTop = false;
    int color = clBlack;
};

class TPage : public TPersistent {
public:
    AnsiString ClassName() const override { return "TRlPageSetup"; }
    const TPropertyList& Published() const override { return PublishedTable<TPage>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TPage>& p)
    {
        // Goes through getter and setter, while the margins below are reached directly as members.
        p.Enum("PaperSize", kPaperNames, &TPage::PaperSize, &TPage::SetPaperSize).Default(fpA4);
        p.Float("LeftMargin", &TPage::leftMargin).Default(10.0);
        p.Float("PaperHeight", &TPage::paperHeight).Default(297.0);
    }
    TPaperSize PaperSize() const { return paper; }
    void SetPaperSize(TPaperSize v) { paper = v; }
    TPaperSize paper = fpA4;
    double leftMargin = 10.0;
    // Wider than leftMargin on purpose of range: a value such as 1e4000 fits here where long
    // double exceeds double, but is refused for a double.
    long double paperHeight = 297.0L;
};

class TLabel;
class TBand;

// Records the order of Loaded calls across a test.
inline std::vector<std::string>& LoadedLog()
{
    // Names pile up until a test clears the log, since it lives as long as the process.
    static std::vector<std::string> log;
    return log;
}

class TLabel : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TRlLabel"; }
    const TPropertyList& Published() const override { return PublishedTable<TLabel>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TLabel>& p)
    {
        using C = TLabel;
        // With no Default given, the first value, taLeftJustify, is the one left unwritten.
        p.Enum("Alignment", kAlignmentNames, &C::alignment);
        p.Text("Caption", &C::Caption, &C::SetCaption);
        p.Colour("Color", &C::color).Default(clWhite);
        // A nested object is not written as a value of its own; its members appear as paths such
        // as Font.Height.
        p.Object("Font", &C::Font);
        p.Object("Frame", &C::Frame);
        p.Float("Left", &C::left);
        p.Bool("Transparent", &C::transparent).Default(true);
        // The text holds a component's name, which is turned into a pointer after the whole form
        // is read, so it may name a component further down.
        p.Component("FocusControl", &C::focus);
        p.Event("OnClick", &C::onClick);
    }
    const AnsiString& Caption() const { return caption; }
    void SetCaption(AnsiString v)
    {
        caption = std::move(v);
        // Remembers whether the caption came in while the form was being read, which a plain
        // member could not tell.
        captionSetWhileLoading = Loading();
    }
    TFont* Font() const { return font.get(); }
    TFrame* Frame() const { return frame.get(); }
    TComponent* GetParentComponent() const override;
    void Loaded() override { LoadedLog().push_back(Name()); }
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        // Compares addresses only and does not look into c, because its derived part may already
        // be destroyed when the notice arrives.
        if (op == TOperation::opRemove && c == focus)
            focus = nullptr;
    }

    TAlignment alignment = taLeftJustify;
    AnsiString caption;
    bool captionSetWhileLoading = false;
    int color = clWhite;
    // Created with the label, so a path like Font.Name has an object to reach from the start.
    std::unique_ptr<TFont> font = std::make_unique<TFont>();
    std::unique_ptr<TFrame> frame = std::make_unique<TFrame>();
    double left = 0;
    bool transparent = true;
    // Not owned; Notification sets it to null when the label it points to is freed.
    TLabel* focus = nullptr;
    TNotifyEvent onClick;
    TBand* band = nullptr;
};

class TBand : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TRlBand"; }
    const TPropertyList& Published() const override { return PublishedTable<TBand>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TBand>& p)
    {
        p.Float("Height", &TBand::height);
        // The getter hands out the list itself, so the reader fills it in place and no setter is
        // needed.
        p.Strings("Lines", [](const TBand& b) { return b.lines.get(); });
    }
    void ReadChild(TComponent* child) override
    {
        // Children of other classes are ignored. The test on band keeps a label from being listed
        // twice when the same form is read again.
        if (auto* l = dynamic_cast<TLabel*>(child); l && l->band != this) {
            l->band = this;
            labels.push_back(l);
        }
    }
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const override
    {
        // The writer nests what is listed here, in the order the labels were adopted, though the
        // form owns them.
        for (TLabel* l : labels)
            proc(l);
    }
    TComponent* GetParentComponent() const override;
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove)
            std::erase(labels, c);
    }
    void Loaded() override { LoadedLog().push_back(Name()); }

    double height = 0;
    std::unique_ptr<TStringList> lines = std::make_unique<TStringList>();
    std::vector<TLabel*> labels;
    // The class keyword declares TReport ahead of its definition further down.
    class TReport* report = nullptr;
};

class TPanelItem : public TCollectionItem {
public:
    AnsiString ClassName() const override { return "TStatusPanel"; }
    const TPropertyList& Published() const override { return PublishedTable<TPanelItem>(TCollectionItem::Published()); }
    static void DefineProperties(TPublisher<TPanelItem>& p)
    {
        // The class has no Assign of its own, so copying a collection of these items raises an
        // error.
        p.Text("Text", &TPanelItem::text);
        p.Int("Width", &TPanelItem::width).Default(50);
    }
    AnsiString text;
    int width = 50;
};

class TReport : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TRlReport"; }
    const TPropertyList& Published() const override { return PublishedTable<TReport>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TReport>& p)
    {
        using C = TReport;
        p.Object("Font", &C::Font);
        p.Object("Page", &C::Page);
        // The collection makes its own items through the factory it was built with, one for each
        // item block in the text.
        p.Collection("Panels", [](const C& r) { return r.panels.get(); });
        p.Binary("Picture", &C::picture);
        p.Text("ReportTitle", &C::title);
        // The two names follow the order of TOption, since a set member is written by its
        // position.
        p.Set("Options", {"FirstPageHeader", "LastPageFooter"}, &C::options);
    }
    enum class TOption { FirstPageHeader, LastPageFooter };
    TFont* Font() const { return font.get(); }
    TPage* Page() const { return page.get(); }
    void ReadChild(TComponent* child) override
    {
        // Same guard as in TBand: a band already in this report is not added again.
        if (auto* b = dynamic_cast<TBand*>(child); b && b->report != this) {
            b->report = this;
            bands.push_back(b);
        }
    }
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const override
    {
        for (TBand* b : bands)
            proc(b);
    }
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove)
            std::erase(bands, c);
    }
    void Loaded() override { LoadedLog().push_back(Name()); }

    std::unique_ptr<TFont> font = std::make_unique<TFont>();
    std::unique_ptr<TPage> page = std::make_unique<TPage>();
    std::unique_ptr<TCollection> panels = std::make_unique<TCollection>(TCollection::FactoryOf<TPanelItem>());
    std::vector<std::uint8_t> picture;
    AnsiString title;
    TSet<TOption> options;
    std::vector<TBand*> bands;
};

// Defined down here because turning a TBand pointer into a TComponent pointer needs the complete
// class.
inline TComponent* TLabel::GetParentComponent() const { return band; }
inline TComponent* TBand::GetParentComponent() const { return report; }

// Export-settings shaped objects: one shared instance reached through components.
enum class TKind { fkHTML, fkPDF, fkRTF };
using TKinds = TSet<TKind>;
inline const TEnumNames kKindNames{"fkHTML", "fkPDF", "fkRTF"};

class TDocSettings : public TPersistent {
public:
    AnsiString ClassName() const override { return "TDocSettings"; }
    const TPropertyList& Published() const override { return PublishedTable<TDocSettings>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TDocSettings>& p)
    {
        using C = TDocSettings;
        p.Text("Author", &C::author);
        // The resource text is looked up at each write, so registering another text changes what
        // counts as the default. The member below keeps the text that was current when the object
        // was built.
        p.Text("Creator", &C::creator).StoredWhen([](const C& c) { return c.creator != LoadResString(65079); });
        p.Bool("ExportImages", &C::exportImages).Default(true);
        p.Int("JPEGQuality", &C::jpegQuality).Default(100);
    }
    AnsiString author;
    AnsiString creator = LoadResString(65079);
    bool exportImages = true;
    // One unsigned byte, so text outside 0 to 255 is refused and not cut down: 256 would otherwise
    // become 0.
    std::uint8_t jpegQuality = 100;
};

class THTMLSettings : public TDocSettings {
public:
    AnsiString ClassName() const override { return "THTMLSettings"; }
    // Starts from the TDocSettings table, so the four inherited properties stand before
    // PrevLinkText and SingleFile.
    const TPropertyList& Published() const override { return PublishedTable<THTMLSettings>(TDocSettings::Published()); }
    static void DefineProperties(TPublisher<THTMLSettings>& p)
    {
        using C = THTMLSettings;
        p.Text("PrevLinkText", &C::prevLink).StoredWhen([](const C& c) { return c.prevLink != LoadResString(65081); });
        p.Bool("SingleFile", &C::singleFile);
    }
    AnsiString prevLink = LoadResString(65081);
    bool singleFile = false;
};

struct TSharedSettings {
    THTMLSettings html;
    TDocSettings pdf;
    TKinds visible{TKind::fkHTML, TKind::fkPDF, TKind::fkRTF};
    // Counts real changes of the set, not assignments.
    int visibleWrites = 0;
    // The name is passed by reference, so a handler can change the caller's text.
    TEvent<TObject*, AnsiString&, int> onMakeName;
};

inline TSharedSettings& Shared()
{
    // Built at first use and kept to the end of the process, so values set in one test reach the
    // next unless they are reset.
    static TSharedSettings s;
    return s;
}

class TFilters : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TXpFilters"; }
    const TPropertyList& Published() const override { return PublishedTable<TFilters>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TFilters>& p)
    {
        using C = TFilters;
        // The getter gives a fixed text and the setter drops its argument, so a form may assign
        // About without an error and without an effect.
        p.Text("About", [](const C&) { return AnsiString("XpFilters"); }, [](C&, const AnsiString&) {}).NeverStored();
        // The component passed in is ignored: two TFilters objects on different forms lead to the
        // same settings.
        p.Object("HTML", [](const C&) { return &Shared().html; });
        p.Object("PDF", [](const C&) { return &Shared().pdf; });
        p.Set("VisibleFilters", kKindNames, [](const C&) { return Shared().visible; },
             [](C&, TKinds k) {
                 // Assigning an equal set leaves the counter alone, so tests can tell a repeated
                 // value from a change.
                 if (!(k == Shared().visible)) {
                     Shared().visible = k;
                     ++Shared().visibleWrites;
                 }
             })
            .AlwaysStored();
        p.Event("OnMakeRepFileName", [](const C&) { return Shared().onMakeName; },
            [](C&, TEvent<TObject*, AnsiString&, int> e) { Shared().onMakeName = e; });
    }
};

// A form root: its constructor creates a fixed component, and it publishes handlers.
class TTestForm : public TComponent {
public:
    explicit TTestForm(TComponent* owner = nullptr) : TComponent(owner)
    {
        filtros = new TFilters(this);
        // The name must be set before a form is read, because the reader finds an existing
        // component by it and would otherwise create a second one.
        filtros->SetName("Filtros");
        // An event value in the text is looked up among these published names; a method left out
        // here cannot be named by a form.
        PublishMethod("LabelClick", &TTestForm::LabelClick);
        PublishMethod("MakeName", &TTestForm::MakeName);
    }
    AnsiString ClassName() const override { return "TTestForm"; }
    const TPropertyList& Published() const override { return PublishedTable<TTestForm>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TTestForm>& p)
    {
        p.Text("Caption", &TTestForm::caption);
        p.Int("Left", &TTestForm::left);
        p.Object("Font", &TTestForm::Font);
    }
    TFont* Font() const { return font.get(); }
    // The child already has its name at this point, so the name can be logged instead of the
    // pointer.
    void ReadChild(TComponent* child) override { readChildren.push_back(child->Name()); }
    void Loaded() override { LoadedLog().push_back(Name()); }

    void LabelClick(TObject* sender) { clicks.push_back(sender); }
    // Appends the page to the caller's text: "page" with 3 becomes "page_3".
    void MakeName(TObject*, AnsiString& name, int page) { name += "_" + IntToStr(page); }

    // Owned by the form as a component, hence a raw pointer without a delete.
    TFilters* filtros;
    AnsiString caption;
    int left = 0;
    std::unique_ptr<TFont> font = std::make_unique<TFont>();
    std::vector<std::string> readChildren;
    std::vector<TObject*> clicks;
};

// Runs before each form test, so registering the same names again has to be harmless.
inline void RegisterFixtureClasses()
{
    RegisterTestColours();
    RegisterComponentClass<TReport>("TRlReport");
    RegisterComponentClass<TBand>("TRlBand");
    RegisterComponentClass<TLabel>("TRlLabel");
    RegisterComponentClass<TFilters>("TXpFilters");
}

// Puts the shared settings back to their defaults between tests.
inline void ResetShared()
{
    // Assigns into the existing object, so pointers to the shared settings stay valid. The new
    // values take the resource texts registered at this moment.
    Shared().html = THTMLSettings();
    Shared().pdf = TDocSettings();
    Shared().visible = TKinds{TKind::fkHTML, TKind::fkPDF, TKind::fkRTF};
    Shared().visibleWrites = 0;
    // Removes a handler bound by an earlier test.
    Shared().onMakeName.Clear();
}

} // namespace fixtures
