/*
 * Holds the one settings object that the export writers read, and keeps the registered export
 * filters in step with its VisibleFilters set. XpExportStart creates the object, whose constructor
 * registers the filters, and ExportSettings does this on first use; XpExportStop deletes it, and
 * the destructor takes the filters out again. The settings classes publish their properties in
 * DefineProperties and copy their fields in Assign, so a new property has to be added in both
 * places.
 */
#include "xpexport/settings.h"

#include "base/errors.h"
#include "base/res_strings.h"
#include "xpexport/filters_component.h"

namespace {

// Returns the pointer by reference so that start and stop can set it. It is a plain pointer, so
// the object is deleted only when XpExportStop runs, not at program exit.
TXpExportSettings*& SettingsSlot()
{
    static TXpExportSettings* settings = nullptr;
    return settings;
}

// False while the text still equals the resource: an untouched text isn't stored, and after
// loading the constructor's text in the current language stands. A user who types exactly the
// default text counts as not having changed it.
bool StoredUnlessResource(const AnsiString& value, int resource)
{
    // Loaded afresh at each test, so a translated resource moves default and test together.
    return value != LoadResString(resource);
}

} // namespace

// The names carry no values of their own, so their order has to be that of TXpFilterKind.
const TEnumNames& XpFilterKindNames()
{
    static const TEnumNames names{"fkHTML", "fkPDF", "fkRTF", "fkGIF", "fkJPEG", "fkBMP", "fkEMF", "fkWMF"};
    return names;
}

const TEnumNames& XpImageFormatNames()
{
    static const TEnumNames names{"ifGIF", "ifJPG", "ifBMP"};
    return names;
}

// A value outside the eight kinds gives null. There is no default label, so a compiler can warn
// when a new kind lacks its case.
TRlExportFilterClass XpFilterClassOf(TXpFilterKind kind)
{
    switch (kind) {
    case fkHTML: return XpHTMLFilterClass();
    case fkPDF: return XpPDFFilterClass();
    case fkRTF: return XpRTFFilterClass();
    case fkGIF: return XpGIFFilterClass();
    case fkJPEG: return XpJPEGFilterClass();
    case fkBMP: return XpBMPFilterClass();
    case fkEMF: return XpEMFFilterClass();
    case fkWMF: return XpWMFFilterClass();
    }
    return nullptr;
}

// ---- Document settings ---------------------------------------------------------------

TXpDocumentFilterSettings::TXpDocumentFilterSettings() : creator_(LoadResString(kResCreator)) {}

void TXpDocumentFilterSettings::DefineProperties(TPublisher<TXpDocumentFilterSettings>& p)
{
    using C = TXpDocumentFilterSettings;
    p.Text("Author", &C::Author, &C::SetAuthor);
    p.Text("Creator", &C::Creator, &C::SetCreator)
        .StoredWhen([](const C& c) { return StoredUnlessResource(c.Creator(), kResCreator); });
    p.Bool("ExportImages", &C::ExportImages, &C::SetExportImages).Default(true);
    p.Int("JPEGQuality", &C::JPEGQuality, &C::SetJPEGQuality).Default(100);
    p.Text("Keywords", &C::Keywords, &C::SetKeywords);
    p.Enum("ImagePixelFormat", PixelFormatNames(), &C::ImagePixelFormat, &C::SetImagePixelFormat)
        .Default(pf24bit);
}

// The Assign methods of the HTML, PDF and RTF settings copy the shared fields through this, so a
// new shared field belongs here.
void TXpDocumentFilterSettings::CopyDocumentValues(const TXpDocumentFilterSettings& from)
{
    author_ = from.author_;
    creator_ = from.creator_;
    exportImages_ = from.exportImages_;
    jpegQuality_ = from.jpegQuality_;
    keywords_ = from.keywords_;
    imagePixelFormat_ = from.imagePixelFormat_;
}

// Asks for exactly the same class, not just a related one. The null test comes first because
// typeid would otherwise look through a null pointer, and the copy relies on AssignError not
// returning.
void TXpDocumentFilterSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpDocumentFilterSettings*>(source);
    if (!from || typeid(*from) != typeid(*this))
        AssignError(source);
    CopyDocumentValues(*from);
}

TXpHTMLSettings::TXpHTMLSettings()
    : firstLinkText_(LoadResString(kResFirstLink)),
      lastLinkText_(LoadResString(kResLastLink)),
      nextLinkText_(LoadResString(kResNextLink)),
      prevLinkText_(LoadResString(kResPreviousLink))
{
}

void TXpHTMLSettings::DefineProperties(TPublisher<TXpHTMLSettings>& p)
{
    using C = TXpHTMLSettings;
    p.Enum("ExportImageFormat", XpImageFormatNames(), &C::ExportImageFormat, &C::SetExportImageFormat)
        .Default(ifJPG);
    p.Text("FirstLinkText", &C::FirstLinkText, &C::SetFirstLinkText)
        .StoredWhen([](const C& c) { return StoredUnlessResource(c.FirstLinkText(), kResFirstLink); });
    p.Text("LastLinkText", &C::LastLinkText, &C::SetLastLinkText)
        .StoredWhen([](const C& c) { return StoredUnlessResource(c.LastLinkText(), kResLastLink); });
    p.Text("NextLinkText", &C::NextLinkText, &C::SetNextLinkText)
        .StoredWhen([](const C& c) { return StoredUnlessResource(c.NextLinkText(), kResNextLink); });
    // Each link text is tested against the resource its constructor loaded; with a different one,
    // an untouched text would count as changed.
    p.Text("PrevLinkText", &C::PrevLinkText, &C::SetPrevLinkText)
        .StoredWhen([](const C& c) { return StoredUnlessResource(c.PrevLinkText(), kResPreviousLink); });
    p.Text("ImageDir", &C::ImageDir, &C::SetImageDir);
    p.Bool("GraphicNavUseWebdings", &C::GraphicNavUseWebdings, &C::SetGraphicNavUseWebdings);
    p.Bool("SingleFile", &C::SingleFile, &C::SetSingleFile);
    p.Bool("ShowNavigator", &C::ShowNavigator, &C::SetShowNavigator).Default(true);
    p.Bool("UseTextLinks", &C::UseTextLinks, &C::SetUseTextLinks);
}

// Fields are copied directly, without going through the setters. The cast accepts HTML settings
// only, so other document settings end in AssignError although they share fields.
void TXpHTMLSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpHTMLSettings*>(source);
    if (!from)
        AssignError(source);
    CopyDocumentValues(*from);
    exportImageFormat_ = from->exportImageFormat_;
    firstLinkText_ = from->firstLinkText_;
    lastLinkText_ = from->lastLinkText_;
    nextLinkText_ = from->nextLinkText_;
    prevLinkText_ = from->prevLinkText_;
    imageDir_ = from->imageDir_;
    graphicNavUseWebdings_ = from->graphicNavUseWebdings_;
    singleFile_ = from->singleFile_;
    showNavigator_ = from->showNavigator_;
    useTextLinks_ = from->useTextLinks_;
}

void TXpPDFSettings::DefineProperties(TPublisher<TXpPDFSettings>& p)
{
    using C = TXpPDFSettings;
    p.Enum("ExportImageFormat", XpImageFormatNames(), &C::ExportImageFormat, &C::SetExportImageFormat)
        .Default(ifJPG);
}

void TXpPDFSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpPDFSettings*>(source);
    if (!from)
        AssignError(source);
    CopyDocumentValues(*from);
    exportImageFormat_ = from->exportImageFormat_;
}

void TXpRTFSettings::DefineProperties(TPublisher<TXpRTFSettings>& p)
{
    using C = TXpRTFSettings;
    p.Enum("ExportImageFormat", XpImageFormatNames(), &C::ExportImageFormat, &C::SetExportImageFormat)
        .Default(ifJPG);
}

void TXpRTFSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpRTFSettings*>(source);
    if (!from)
        AssignError(source);
    CopyDocumentValues(*from);
    exportImageFormat_ = from->exportImageFormat_;
}

// ---- Page-image settings -------------------------------------------------------------

void TXpPageImageSettings::DefineProperties(TPublisher<TXpPageImageSettings>& p)
{
    using C = TXpPageImageSettings;
    p.Bool("Monochrome", &C::Monochrome, &C::SetMonochrome);
    p.Enum("PixelFormat", PixelFormatNames(), &C::PixelFormat, &C::SetPixelFormat).Default(pf24bit);
}

// The cast asks for GIF settings even though only the shared image values are copied, so a source
// of another kind isn't accepted for its common fields.
void TXpGIFSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpGIFSettings*>(source);
    if (!from)
        AssignError(source);
    CopyImageValues(*from);
}

void TXpBMPSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpBMPSettings*>(source);
    if (!from)
        AssignError(source);
    CopyImageValues(*from);
}

void TXpJPEGSettings::DefineProperties(TPublisher<TXpJPEGSettings>& p)
{
    using C = TXpJPEGSettings;
    p.Bool("ProgressiveEncoding", &C::ProgressiveEncoding, &C::SetProgressiveEncoding).Default(true);
    p.Int("Quality", &C::Quality, &C::SetQuality).Default(100);
}

void TXpJPEGSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpJPEGSettings*>(source);
    if (!from)
        AssignError(source);
    CopyImageValues(*from);
    progressiveEncoding_ = from->progressiveEncoding_;
    quality_ = from->quality_;
}

void TXpMetafileSettings::DefineProperties(TPublisher<TXpMetafileSettings>& p)
{
    using C = TXpMetafileSettings;
    p.Bool("FillUnusedArea", &C::FillUnusedArea, &C::SetFillUnusedArea).Default(true);
}

// One class serves both EMF and WMF, so the settings of either can be assigned to the other.
void TXpMetafileSettings::Assign(const TPersistent* source)
{
    auto* from = dynamic_cast<const TXpMetafileSettings*>(source);
    if (!from)
        AssignError(source);
    fillUnusedArea_ = from->fillUnusedArea_;
}

// ---- The export settings object ------------------------------------------------------

TXpExportSettings::TXpExportSettings()
    : imageFiles_(std::make_unique<TStringList>()),
      pageFiles_(std::make_unique<TStringList>()),
      html_(std::make_unique<TXpHTMLSettings>()),
      pdf_(std::make_unique<TXpPDFSettings>()),
      rtf_(std::make_unique<TXpRTFSettings>()),
      gif_(std::make_unique<TXpGIFSettings>()),
      jpeg_(std::make_unique<TXpJPEGSettings>()),
      bmp_(std::make_unique<TXpBMPSettings>()),
      emf_(std::make_unique<TXpMetafileSettings>()),
      wmf_(std::make_unique<TXpMetafileSettings>())
{
    // Runs while the settings slot is still null. Nothing called from here may use ExportSettings,
    // which would find no object and start building another.
    SetVisibleFilters(kAllXpFilters);
}

TXpExportSettings::~TXpExportSettings()
{
    // The settings can go before the filters are unregistered, because SetVisibleFilters uses only
    // the visibleFilters_ member, which lives until the destructor body has ended.
    html_.reset();
    pdf_.reset();
    rtf_.reset();
    gif_.reset();
    jpeg_.reset();
    bmp_.reset();
    emf_.reset();
    wmf_.reset();
    imageFiles_.reset();
    pageFiles_.reset();
    // A destructor must not throw; the library's unregistration raises nothing it can
    // recover from here anyway.
    try {
        SetVisibleFilters({});
    } catch (...) {
    }
}

// Touches only the kinds that change. Going from HTML and PDF to PDF and RTF unregisters HTML and
// registers RTF, while PDF keeps its registration; setting the same set again does nothing. Added
// kinds are registered in the order of their enum values.
void TXpExportSettings::SetVisibleFilters(TXpVisibleFilters filters)
{
    const TXpVisibleFilters removed = visibleFilters_ - filters;
    const TXpVisibleFilters added = filters - visibleFilters_;
    for (int k = 0; k < kXpFilterKindCount; ++k)
        if (removed.Contains(TXpFilterKind(k)))
            UnregisterFilter(XpFilterClassOf(TXpFilterKind(k)));
    for (int k = 0; k < kXpFilterKindCount; ++k)
        if (added.Contains(TXpFilterKind(k)))
            RegisterFilter(XpFilterClassOf(TXpFilterKind(k)));
    visibleFilters_ = filters;
}

void TXpExportSettings::DefineProperties(TPublisher<TXpExportSettings>& p)
{
    using C = TXpExportSettings;
    p.Set("VisibleFilters", XpFilterKindNames(), &C::VisibleFilters, &C::SetVisibleFilters)
        .Default(kAllXpFilters);
    // The nested objects are published without a setter: this object owns them, so their contents
    // change but they aren't replaced.
    p.Object("HTML", &C::HTML);
    p.Object("PDF", &C::PDF);
    p.Object("RTF", &C::RTF);
    p.Object("GIF", &C::GIF);
    p.Object("JPEG", &C::JPEG);
    p.Object("BMP", &C::BMP);
    p.Object("EMF", &C::EMF);
    p.Object("WMF", &C::WMF);
    p.Event("OnBeginJob", &C::OnBeginJob);
    p.Event("OnBeginPage", &C::OnBeginPage);
    p.Event("OnEndJob", &C::OnEndJob);
    p.Event("OnEndPage", &C::OnEndPage);
    p.Event("OnCreateBitmap", &C::OnCreateBitmap);
    p.Event("OnEncodeGraphic", &C::OnEncodeGraphic);
    p.Event("OnEncodeGraphicDone", &C::OnEncodeGraphicDone);
    p.Event("OnMakeImgFileName", &C::OnMakeImgFileName);
    p.Event("OnMakeRepFileName", &C::OnMakeRepFileName);
}

// ---- Module start and stop -----------------------------------------------------------

void XpExportStart()
{
    // A second start returns here, so the filters aren't registered twice.
    TXpExportSettings*& slot = SettingsSlot();
    if (slot)
        return;
    // Forms holding the settings component can be read from now on.
    RegisterXpFiltersClass();
    // The reference is set once the constructor (and its registration) has finished.
    auto* settings = new TXpExportSettings();
    slot = settings;
}

void XpExportStop()
{
    TXpExportSettings*& slot = SettingsSlot();
    TXpExportSettings* settings = slot;
    // Cleared before the delete, so that nobody gets a half-destroyed object from the slot while
    // the destructor runs. A stop without a start deletes null, which does nothing.
    slot = nullptr;
    delete settings;
}

// Only looks, unlike ExportSettings, which would create the object by asking.
bool XpExportStarted()
{
    return SettingsSlot() != nullptr;
}

TXpExportSettings& ExportSettings()
{
    // Starts the module on first use, so callers need no start call of their own. The returned
    // reference is valid until XpExportStop.
    if (!SettingsSlot())
        XpExportStart();
    return *SettingsSlot();
}
