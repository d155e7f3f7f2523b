// The export settings object: which kinds the save list offers, the settings' defaults
// and storing rules, forms that hold the settings component, and copying settings.
#include "frame_fixture.h"

#include "base/component.h"
#include "base/formstream.h"
#include "base/properties.h"
#include "xpexport/export_filter.h"
#include "xpexport/filters_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Listed in kind order, HTML first and Windows Metafile last. Tests compare the save list with
// this exactly, so order and letter case count.
const std::vector<std::string> kPackNames{
    "HTML Document", "Adobe Acrobat Document", "Rich Text Format", "GIF Image File",
    "JPEG Image File", "Bitmap File", "Enhanced Metafile", "Windows Metafile"};

// A filter from outside the pack, registered between pack registrations.
template <const char* DisplayName>
class TForeignFilter : public TRlExportFilter {
public:
    using TRlExportFilter::TRlExportFilter;
    AnsiString GetDisplayName() override { return DisplayName; }
    AnsiString GetFileExtension() override { return "txt"; }
};
// These are named arrays because a template argument of pointer type needs an object with a fixed
// address; a string literal isn't allowed there.
constexpr char kTextFile[] = "Text file";
constexpr char kLowerHtml[] = "html document";
using TTextFilter = TForeignFilter<kTextFile>;
using TLowerHtmlFilter = TForeignFilter<kLowerHtml>;

using SaveList = FreshExportSettings;

TEST_F(SaveList, AfterStartUpOffersTheEightKindsInKindOrder)
{
    EXPECT_THAT(SaveListNames(), ElementsAreArray(kPackNames));
    EXPECT_EQ(SaveDialogFilterText(),
        "Relato file (*.RLP)|*.RLP"
        "|HTML Document (*.htm)|*.htm"
        "|Adobe Acrobat Document (*.pdf)|*.pdf"
        "|Rich Text Format (*.rtf)|*.rtf"
        "|GIF Image File (*.gif)|*.gif"
        "|JPEG Image File (*.jpg)|*.jpg"
        "|Bitmap File (*.bmp)|*.bmp"
        "|Enhanced Metafile (*.emf)|*.emf"
        "|Windows Metafile (*.wmf)|*.wmf");
    EXPECT_TRUE(ExportSettings().VisibleFilters() == kAllXpFilters);
}

TEST_F(SaveList, EachKindStandsForItsFilterClass)
{
    const std::vector<std::pair<TXpFilterKind, std::string>> classes{
        {fkHTML, "TXpHTMLFilter"}, {fkPDF, "TXpPDFFilter"}, {fkRTF, "TXpRTFFilter"},
        {fkGIF, "TXpGIFFilter"}, {fkJPEG, "TXpJPEGFilter"}, {fkBMP, "TXpBMPFilter"},
        {fkEMF, "TXpEMFFilter"}, {fkWMF, "TXpWMFFilter"}};
    for (const auto& [kind, name] : classes) {
        auto filter = CreateFilter(XpFilterClassOf(kind), "");
        EXPECT_EQ(filter->ClassName(), name);
        auto* pack = dynamic_cast<TXpExportFilter*>(filter.get());
        ASSERT_NE(pack, nullptr) << name;
        EXPECT_EQ(pack->GetLongDescription(), "Enhanced Export Filters");
        EXPECT_EQ(pack->GetMakerName(), kXpMakerName);
        EXPECT_FALSE(pack->GetContinuousOutput());
    }
}

struct VisibleStep {
    const char* what;
    TXpVisibleFilters set;
    std::vector<std::string> expected;
};

TEST_F(SaveList, FollowsVisibleFiltersWithRemovalsBeforeAdditions)
{
    RegisterFilter(FilterClassOf<TTextFilter>());
    // The steps build on each other: each starts from the list the last one left. Kinds in both
    // the old and the new set keep their place, those gone are removed, and new ones go to the end
    // in kind order. From PDF and HTML to HTML, RTF and WMF, HTML stays behind the text filter and
    // the other two follow it.
    const std::vector<VisibleStep> steps{
        {"PDF alone removes the seven others", {fkPDF}, {"Adobe Acrobat Document", "Text file"}},
        {"HTML comes back at the end", {fkPDF, fkHTML}, {"Adobe Acrobat Document", "Text file", "HTML Document"}},
        {"the same set again changes nothing", {fkHTML, fkPDF}, {"Adobe Acrobat Document", "Text file", "HTML Document"}},
        {"swapping removes PDF first, then adds in kind order", {fkHTML, fkRTF, fkWMF},
            {"Text file", "HTML Document", "Rich Text Format", "Windows Metafile"}},
        {"the empty set leaves no pack entry", {}, {"Text file"}},
        {"all eight again stand in kind order after the others", kAllXpFilters,
            {"Text file", "HTML Document", "Adobe Acrobat Document", "Rich Text Format", "GIF Image File",
                "JPEG Image File", "Bitmap File", "Enhanced Metafile", "Windows Metafile"}},
    };
    for (const auto& step : steps) {
        ExportSettings().SetVisibleFilters(step.set);
        EXPECT_THAT(SaveListNames(), ElementsAreArray(step.expected)) << step.what;
        EXPECT_TRUE(ExportSettings().VisibleFilters() == step.set) << step.what;
    }
}

TEST_F(SaveList, RemovingAKindTakesOnlyTheFirstEntryOfItsName)
{
    RegisterFilter(XpHTMLFilterClass());  // listed twice now
    ExportSettings().SetVisibleFilters(kAllXpFilters - TXpVisibleFilters{fkHTML});
    const auto names = SaveListNames();
    // Nine entries were listed and one was taken out. The one left is last, so it is the later
    // registration, and the entry from start-up was the one removed. The size is asserted first
    // because back needs a list that isn't empty.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names.back(), "HTML Document");
    EXPECT_EQ(std::count(names.begin(), names.end(), "HTML Document"), 1);
}

TEST_F(SaveList, RemovingAKindIgnoresNamesThatDifferOnlyInCase)
{
    ExportFilterLibrary().Clear();
    XpExportStop();  // nothing visible is left to unregister: the library was emptied
    RegisterFilter(FilterClassOf<TLowerHtmlFilter>());
    // Starting now puts the eight kinds behind the lower-case name. If names were matched without
    // regard to case, hiding HTML would remove html document, the first match, and leave HTML
    // Document in the list.
    XpExportStart();
    ExportSettings().SetVisibleFilters({fkPDF});
    EXPECT_THAT(SaveListNames(), ElementsAre("html document", "Adobe Acrobat Document"));
}

TEST_F(SaveList, ModuleStopUnregistersTheKindsStillVisible)
{
    ExportSettings().SetVisibleFilters({fkRTF, fkBMP});
    RegisterFilter(FilterClassOf<TTextFilter>());
    // Only RTF and BMP are still registered by the pack at this point, so stopping has just those
    // two to remove and must leave the foreign filter alone.
    XpExportStop();
    EXPECT_FALSE(XpExportStarted());
    EXPECT_THAT(SaveListNames(), ElementsAre("Text file"));
}

// ---- Defaults, storing rules and forms -------------------------------------------------

// A report form stand-in: a root that owns the settings component and publishes the
// handlers its form description names.
class TTestForm : public TComponent {
public:
    explicit TTestForm(const AnsiString& name) : TComponent(nullptr)
    {
        SetName(name);
        // Form text names handlers as words, so each must be published under the same name for
        // loading to bind it and for storing to find its name again.
        PublishMethod("FiltrosMakeRepFileName", &TTestForm::FiltrosMakeRepFileName);
        PublishMethod("FiltrosCreateBitmap", &TTestForm::FiltrosCreateBitmap);
    }
    AnsiString ClassName() const override { return "TTestForm"; }
    // Both handlers leave a mark on their reference argument, so a test can tell whether the call
    // arrived. They ignore the other arguments, which lets the tests pass nulls.
    void FiltrosMakeRepFileName(TXpExportFilter*, AnsiString& fileName, int pageNo) { fileName = "capa.jpg"; }
    void FiltrosCreateBitmap(TXpExportFilter*, TBitmap*, TFileStream*, int, bool& proceed) { proceed = false; }
};

// The form text of one settings component named Filtros, without the frame around it.
std::string StoredLines(TTestForm& form)
{
    return WriteForm(&form);
}

class StoredSettings : public FreshExportSettings {
protected:
    void SetUp() override
    {
        FreshExportSettings::SetUp();
        form = std::make_unique<TTestForm>("RptTeste");
        // The form owns the component, so filtros is a plain pointer that isn't deleted here and
        // must not be used once the form is reset.
        filtros = new TXpFilters(form.get());
        filtros->SetName("Filtros");
    }
    void TearDown() override
    {
        // The form and its component go first, before the base fixture takes down its own part;
        // this undoes SetUp in reverse order.
        form.reset();
        FreshExportSettings::TearDown();
    }
    std::unique_ptr<TTestForm> form;
    TXpFilters* filtros = nullptr;
};

TEST_F(StoredSettings, DefaultsStoreOnlyTheVisibleFilters)
{
    const std::string text = StoredLines(*form);
    // The visible set is stored even when it is the default. The setting prefixes checked for
    // absence end in a dot, so fkHTML in the set line isn't taken for a stored HTML setting.
    EXPECT_THAT(text, HasSubstr("VisibleFilters = [fkHTML, fkPDF, fkRTF, fkGIF, fkJPEG, fkBMP, fkEMF, fkWMF]"));
    for (const char* absent : {"HTML.", "PDF.", "RTF.", "GIF.", "JPEG.", "BMP.", "EMF.", "WMF.", "About", "On"})
        EXPECT_THAT(text, Not(HasSubstr(absent))) << absent;
}

TEST_F(StoredSettings, DefaultsAreTheDeclaredOnes)
{
    const TXpExportSettings& s = ExportSettings();
    for (const TXpDocumentFilterSettings* d :
        {static_cast<const TXpDocumentFilterSettings*>(s.HTML()), static_cast<const TXpDocumentFilterSettings*>(s.PDF()),
            static_cast<const TXpDocumentFilterSettings*>(s.RTF())}) {
        EXPECT_EQ(d->Author(), "");
        EXPECT_EQ(d->Creator(), "Relato");
        EXPECT_TRUE(d->ExportImages());
        EXPECT_EQ(d->JPEGQuality(), 100);
        EXPECT_EQ(d->Keywords(), "");
        EXPECT_EQ(d->ImagePixelFormat(), pf24bit);
    }
    EXPECT_EQ(s.HTML()->ExportImageFormat(), ifJPG);
    EXPECT_EQ(s.PDF()->ExportImageFormat(), ifJPG);
    EXPECT_EQ(s.RTF()->ExportImageFormat(), ifJPG);
    EXPECT_EQ(s.HTML()->FirstLinkText(), "First");
    EXPECT_EQ(s.HTML()->PrevLinkText(), "Previous");
    EXPECT_EQ(s.HTML()->NextLinkText(), "Next");
    EXPECT_EQ(s.HTML()->LastLinkText(), "Last");
    EXPECT_TRUE(s.HTML()->ShowNavigator());
    EXPECT_FALSE(s.HTML()->SingleFile());
    EXPECT_FALSE(s.HTML()->UseTextLinks());
    EXPECT_FALSE(s.HTML()->GraphicNavUseWebdings());
    EXPECT_TRUE(s.JPEG()->ProgressiveEncoding());
    EXPECT_EQ(s.JPEG()->Quality(), 100);
    EXPECT_FALSE(s.GIF()->Monochrome());
    EXPECT_EQ(s.BMP()->PixelFormat(), pf24bit);
    EXPECT_TRUE(s.EMF()->FillUnusedArea());
    EXPECT_TRUE(s.WMF()->FillUnusedArea());
    // Both metafile kinds have the same setting, yet each keeps an object of its own, so changing
    // one leaves the other alone.
    EXPECT_NE(s.EMF(), s.WMF());
    EXPECT_EQ(s.ImageCount, 0);
    EXPECT_EQ(s.PixelsPerUnitX, 0);
    EXPECT_EQ(s.PageFiles()->Count(), 0);
    EXPECT_FALSE(s.OnMakeRepFileName.Assigned());
}

struct StoreCase {
    const char* what;
    std::function<void(TXpExportSettings&)> change;
    const char* line;  // the stored line, or nullptr for "nothing of it is stored"
    const char* name;  // what must be absent when line is nullptr
};

TEST_F(StoredSettings, EachValueIsStoredByItsOwnRule)
{
    // Creator and the link texts are compared with the resource text letter for letter, so relato
    // is stored and Relato is not. An empty creator isn't stored either. Numbers, flags and
    // enumerations are stored when they differ from their default.
    const std::vector<StoreCase> cases{
        {"Creator equal to the resource text", [](auto& s) { s.HTML()->SetCreator("Relato"); }, nullptr, "HTML.Creator"},
        {"Creator empty", [](auto& s) { s.HTML()->SetCreator(""); }, nullptr, "HTML.Creator"},
        {"Creator differing in case", [](auto& s) { s.PDF()->SetCreator("relato"); }, "PDF.Creator = 'relato'", nullptr},
        {"Previous link text as the resource", [](auto& s) { s.HTML()->SetPrevLinkText("Previous"); }, nullptr, "PrevLinkText"},
        {"previous in lower case", [](auto& s) { s.HTML()->SetPrevLinkText("previous"); }, "HTML.PrevLinkText = 'previous'", nullptr},
        {"Author", [](auto& s) { s.HTML()->SetAuthor("Mercalis Ltda"); }, "HTML.Author = 'Mercalis Ltda'", nullptr},
        {"JPEGQuality 70", [](auto& s) { s.RTF()->SetJPEGQuality(70); }, "RTF.JPEGQuality = 70", nullptr},
        {"JPEGQuality 100", [](auto& s) { s.RTF()->SetJPEGQuality(100); }, nullptr, "JPEGQuality"},
        {"ExportImages False", [](auto& s) { s.PDF()->SetExportImages(false); }, "PDF.ExportImages = False", nullptr},
        {"ImagePixelFormat pf16bit", [](auto& s) { s.PDF()->SetImagePixelFormat(pf16bit); }, "PDF.ImagePixelFormat = pf16bit", nullptr},
        {"ExportImageFormat ifBMP", [](auto& s) { s.RTF()->SetExportImageFormat(ifBMP); }, "RTF.ExportImageFormat = ifBMP", nullptr},
        {"ShowNavigator False", [](auto& s) { s.HTML()->SetShowNavigator(false); }, "HTML.ShowNavigator = False", nullptr},
        {"SingleFile True", [](auto& s) { s.HTML()->SetSingleFile(true); }, "HTML.SingleFile = True", nullptr},
        {"JPEG Quality 70", [](auto& s) { s.JPEG()->SetQuality(70); }, "JPEG.Quality = 70", nullptr},
        {"JPEG not progressive", [](auto& s) { s.JPEG()->SetProgressiveEncoding(false); }, "JPEG.ProgressiveEncoding = False", nullptr},
        {"BMP Monochrome", [](auto& s) { s.BMP()->SetMonochrome(true); }, "BMP.Monochrome = True", nullptr},
        {"GIF pf8bit", [](auto& s) { s.GIF()->SetPixelFormat(pf8bit); }, "GIF.PixelFormat = pf8bit", nullptr},
        {"WMF without fill", [](auto& s) { s.WMF()->SetFillUnusedArea(false); }, "WMF.FillUnusedArea = False", nullptr},
        {"no kind visible", [](auto& s) { s.SetVisibleFilters({}); }, "VisibleFilters = []", nullptr},
    };
    for (const auto& c : cases) {
        // Each case needs default settings, so the module is stopped, the list emptied and the
        // module started again; otherwise the values of earlier cases would still be stored. The
        // form lives on through this, so its component has to reach the settings object of the
        // moment.
        XpExportStop();
        ExportFilterLibrary().Clear();
        XpExportStart();
        c.change(ExportSettings());
        const std::string text = StoredLines(*form);
        if (c.line)
            EXPECT_THAT(text, HasSubstr(c.line)) << c.what << "\n" << text;
        else
            EXPECT_THAT(text, Not(HasSubstr(c.name))) << c.what << "\n" << text;
    }
}

TEST_F(StoredSettings, ResourceDefaultsAreComparedAfreshAtEachTest)
{
    ExportSettings().HTML()->SetPrevLinkText("Anterior");
    EXPECT_THAT(StoredLines(*form), HasSubstr("PrevLinkText = 'Anterior'"));
    // With the resource text changed, the same value now equals the default and drops out of the
    // form. So the comparison is made when storing, not when the value is set.
    RegisterResString(kResPreviousLink, "Anterior");
    const std::string translated = StoredLines(*form);
    // The resource text is put back before the check, because later tests in the process rely on
    // it as well.
    RegisterResString(kResPreviousLink, "Previous");
    EXPECT_THAT(translated, Not(HasSubstr("PrevLinkText")));
}

TEST_F(StoredSettings, ValuesAppearInPropertyOrder)
{
    TXpExportSettings& s = ExportSettings();
    // The values are set in an order other than the expected one, so the stored order can't come
    // from the order of the calls.
    s.WMF()->SetFillUnusedArea(false);
    s.HTML()->SetUseTextLinks(true);
    s.HTML()->SetAuthor("A");
    s.PDF()->SetKeywords("k");
    const std::string text = StoredLines(*form);
    const auto at = [&](const char* what) { return text.find(what); };
    EXPECT_LT(at("HTML.Author"), at("HTML.UseTextLinks"));
    EXPECT_LT(at("HTML.UseTextLinks"), at("PDF.Keywords"));
    EXPECT_LT(at("PDF.Keywords"), at("WMF.FillUnusedArea"));
    EXPECT_LT(at("WMF.FillUnusedArea"), at("VisibleFilters"));
}

TEST_F(StoredSettings, TwoFormsLoadedOneAfterTheOtherShareOneSetOfSettings)
{
    TTestForm first("RptUm");
    new TXpFilters(&first);
    first.Components(0)->SetName("Filtros");
    ReadForm(&first,
        "object RptUm: TTestForm\n"
        "  object Filtros: TXpFilters\n"
        "    HTML.Author = 'Primeiro'\n"
        "    HTML.JPEGQuality = 70\n"
        "    VisibleFilters = [fkHTML, fkPDF, fkRTF, fkGIF, fkJPEG, fkBMP, fkEMF, fkWMF]\n"
        "  end\n"
        "end\n");
    // The second text has no JPEGQuality line, and a missing line changes nothing: Author is
    // overwritten but the 70 from the first form stays. Since a quality of 100 isn't stored,
    // loading a form that was saved with 100 doesn't undo the 70.
    TTestForm second("RptDois");
    ReadForm(&second,
        "object RptDois: TTestForm\n"
        "  object Filtros: TXpFilters\n"
        "    HTML.Author = 'Segundo'\n"
        "    VisibleFilters = [fkHTML, fkPDF, fkRTF, fkGIF, fkJPEG, fkBMP, fkEMF, fkWMF]\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(ExportSettings().HTML()->Author(), "Segundo");
    EXPECT_EQ(ExportSettings().HTML()->JPEGQuality(), 70);
    // The unchanged set registered nothing anew.
    EXPECT_THAT(SaveListNames(), ElementsAreArray(kPackNames));
}

TEST_F(StoredSettings, LoadingTheEmptySetUnregistersAllEight)
{
    ReadForm(form.get(),
        "object RptTeste: TTestForm\n"
        "  object Filtros: TXpFilters\n"
        "    VisibleFilters = []\n"
        "  end\n"
        "end\n");
    // An empty set is a value like any other: it is stored as [] and read back, not treated as
    // missing.
    EXPECT_TRUE(SaveListNames().empty());
    EXPECT_THAT(StoredLines(*form), HasSubstr("VisibleFilters = []"));
}

TEST_F(StoredSettings, AnEmptyCreatorReadsRelatoAfterTheFormIsLoadedAgain)
{
    ExportSettings().HTML()->SetCreator("");
    const std::string text = StoredLines(*form);
    form.reset();
    // Restarting the module brings the settings back to their defaults. The stored text has no
    // line for the empty creator, so nothing replaces Relato when it is read. An empty creator
    // thus doesn't survive storing and loading.
    XpExportStop();
    XpExportStart();
    form = std::make_unique<TTestForm>("RptTeste");
    ReadForm(form.get(), text);
    EXPECT_EQ(ExportSettings().HTML()->Creator(), "Relato");
}

TEST_F(StoredSettings, LoadedHandlersReachTheSettingsObjectAndAreStoredBack)
{
    ReadForm(form.get(),
        "object RptTeste: TTestForm\n"
        "  object Filtros: TXpFilters\n"
        "    VisibleFilters = [fkPDF]\n"
        "    OnMakeRepFileName = FiltrosMakeRepFileName\n"
        "  end\n"
        "end\n");
    AnsiString name = "ficha0001.jpg";
    ASSERT_TRUE(ExportSettings().OnMakeRepFileName.Assigned());
    // The loaded handler sits on the shared settings object, not only on the component, so calling
    // it there changes the file name.
    ExportSettings().OnMakeRepFileName(nullptr, name, 1);
    EXPECT_EQ(name, "capa.jpg");
    EXPECT_THAT(StoredLines(*form), HasSubstr("OnMakeRepFileName = FiltrosMakeRepFileName"));
}

TEST_F(StoredSettings, FreeingTheComponentKeepsHandlersButNeverCallsAGoneObject)
{
    bool proceed = true;
    {
        TTestForm other("RptOutro");
        auto* comp = new TXpFilters(&other);
        comp->SetOnCreateBitmap(TCreateBitmapEvent::Bind(&other, &TTestForm::FiltrosCreateBitmap));
        // The handler is bound to the form, not to the component, so it stays assigned and
        // callable after the component is deleted.
        delete comp;
        ASSERT_TRUE(ExportSettings().OnCreateBitmap.Assigned());
        ExportSettings().OnCreateBitmap(nullptr, nullptr, nullptr, 1, proceed);
        EXPECT_FALSE(proceed);
    }
    // The block has ended and the form is gone. The flag is set to true again because a handler
    // that still ran would turn it to false; calling the event now does nothing, and it reports
    // itself as unassigned.
    proceed = true;
    ExportSettings().OnCreateBitmap(nullptr, nullptr, nullptr, 1, proceed);
    EXPECT_TRUE(proceed);
    EXPECT_FALSE(ExportSettings().OnCreateBitmap.Assigned());
}

TEST_F(StoredSettings, AboutReadsXpFiltersAndIgnoresWrites)
{
    SetPropertyText(filtros, "About", "'something else'");
    EXPECT_EQ(GetPropertyText(filtros, "About"), "'XpFilters'");
    EXPECT_EQ(filtros->About(), "XpFilters");
}

TEST_F(StoredSettings, TheComponentForwardsEveryPropertyToTheOneSettingsObject)
{
    // A second component without an owner shares its settings with the first. A value set through
    // one is seen through the other, and changing the visible set also changes which kinds the
    // save list offers.
    TXpFilters second(nullptr);
    EXPECT_EQ(filtros->HTML(), ExportSettings().HTML());
    EXPECT_EQ(second.WMF(), ExportSettings().WMF());
    SetPropertyText(filtros, "JPEG.Quality", "70");
    EXPECT_EQ(second.JPEG()->Quality(), 70);
    second.SetVisibleFilters({fkGIF});
    EXPECT_TRUE(filtros->VisibleFilters() == TXpVisibleFilters{fkGIF});
    EXPECT_THAT(SaveListNames(), ElementsAre("GIF Image File"));
}

// ---- Copying settings --------------------------------------------------------------------

TEST_F(FreshExportSettings, WritingSettingsCopiesIntoTheOwnedObject)
{
    TXpExportSettings& s = ExportSettings();
    TXpHTMLSettings* owned = s.HTML();
    EXPECT_EQ(s.HTML(), owned);
    TXpHTMLSettings given;
    given.SetAuthor("Outro");
    given.SetSingleFile(true);
    given.SetImageDir("img");
    // Setting copies the values into the object the settings already own, so pointers handed out
    // earlier stay valid and the caller keeps its own object. That is why a later change to given
    // doesn't reach owned.
    s.SetHTML(&given);
    EXPECT_EQ(s.HTML(), owned);
    EXPECT_EQ(owned->Author(), "Outro");
    EXPECT_TRUE(owned->SingleFile());
    EXPECT_EQ(owned->ImageDir(), "img");
    given.SetAuthor("Depois");
    EXPECT_EQ(owned->Author(), "Outro");
}

TEST_F(FreshExportSettings, WritingNoSettingsObjectIsRefusedAndChangesNothing)
{
    TXpExportSettings& s = ExportSettings();
    s.JPEG()->SetQuality(70);
    try {
        s.SetJPEG(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        // The message names the class of the settings being written to. The refusal leaves the old
        // values as they were, as the quality of 70 shows.
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TXpJPEGSettings");
    }
    EXPECT_EQ(s.JPEG()->Quality(), 70);
    TXpFilters comp(nullptr);
    EXPECT_THROW(comp.SetPDF(nullptr), EConvertError);
}

TEST_F(FreshExportSettings, SettingsOfAnotherClassAreNotCopied)
{
    TXpPDFSettings pdf;
    EXPECT_THROW(ExportSettings().HTML()->Assign(&pdf), EConvertError);
    // GIF and BMP settings both have a pixel format and a monochrome flag, yet Assign goes by
    // class and refuses the pair.
    TXpBMPSettings bmp;
    EXPECT_THROW(ExportSettings().GIF()->Assign(&bmp), EConvertError);
}

TEST_F(FreshExportSettings, JPEGQualityHoldsAnyByteWithoutARangeTest)
{
    TXpExportSettings& s = ExportSettings();
    // 0 and 255 are the ends of a byte; both pass unchanged, one through the setter and one
    // through the property text, so nothing limits the value to 100.
    s.JPEG()->SetQuality(0);
    EXPECT_EQ(s.JPEG()->Quality(), 0);
    SetPropertyText(s.PDF(), "JPEGQuality", "255");
    EXPECT_EQ(s.PDF()->JPEGQuality(), 255);
}

} // namespace
