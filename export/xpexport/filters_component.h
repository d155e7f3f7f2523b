/*
 * Forwards property and event access to the export settings and describes that access in a
 * published table. Published() hands the inherited list to PublishedTable, and DefineProperties
 * supplies this class's own entries. Sub-settings go out as live pointers, whereas events and the
 * filter set are returned by value. RegisterXpFiltersClass has to run before a form that names the
 * class is read.
 */
#pragma once
// TXpFilters: the component a report form carries so that the export settings are stored
// with the form. It holds nothing of its own: every property and event reads and writes
// the one export settings object, so all such components act on the same settings.
#include "base/component.h"
#include "xpexport/settings.h"

// With two of these components alive, the last write wins: a handler or filter set assigned
// through one is what the other then returns.
class TXpFilters : public TComponent {
public:
    explicit TXpFilters(TComponent* owner = nullptr) : TComponent(owner) {}

    AnsiString ClassName() const override { return "TXpFilters"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpFilters>(TComponent::Published());
    }
    static void DefineProperties(TPublisher<TXpFilters>& p);

    // "XpFilters"; writing it does nothing, and no form holds it.
    AnsiString About() const { return "XpFilters"; }
    // Present because the "About" entry in DefineProperties takes a getter and a setter.
    void SetAbout(const AnsiString&) {}

    // Const here covers only the component: the pointer leads to the settings object's own
    // sub-object, so a change made through it takes effect without any setter call.
    TXpHTMLSettings* HTML() const { return ExportSettings().HTML(); }
    TXpPDFSettings* PDF() const { return ExportSettings().PDF(); }
    TXpRTFSettings* RTF() const { return ExportSettings().RTF(); }
    TXpGIFSettings* GIF() const { return ExportSettings().GIF(); }
    TXpJPEGSettings* JPEG() const { return ExportSettings().JPEG(); }
    TXpBMPSettings* BMP() const { return ExportSettings().BMP(); }
    // EMF and WMF share one type, so the compiler won't notice if the two are swapped here or in
    // the setters.
    TXpMetafileSettings* EMF() const { return ExportSettings().EMF(); }
    TXpMetafileSettings* WMF() const { return ExportSettings().WMF(); }
    void SetHTML(const TXpHTMLSettings* v) { ExportSettings().SetHTML(v); }
    void SetPDF(const TXpPDFSettings* v) { ExportSettings().SetPDF(v); }
    void SetRTF(const TXpRTFSettings* v) { ExportSettings().SetRTF(v); }
    void SetGIF(const TXpGIFSettings* v) { ExportSettings().SetGIF(v); }
    void SetJPEG(const TXpJPEGSettings* v) { ExportSettings().SetJPEG(v); }
    void SetBMP(const TXpBMPSettings* v) { ExportSettings().SetBMP(v); }
    void SetEMF(const TXpMetafileSettings* v) { ExportSettings().SetEMF(v); }
    void SetWMF(const TXpMetafileSettings* v) { ExportSettings().SetWMF(v); }

    TXpVisibleFilters VisibleFilters() const { return ExportSettings().VisibleFilters(); }
    // Registers anew only when the set changes.
    void SetVisibleFilters(TXpVisibleFilters filters);

    // Event getters return a copy: altering the returned value changes nothing until it is passed
    // to the matching setter.
    TXpNotifyEvent OnBeginJob() const { return ExportSettings().OnBeginJob; }
    TXpNotifyEvent OnBeginPage() const { return ExportSettings().OnBeginPage; }
    TXpNotifyEvent OnEndJob() const { return ExportSettings().OnEndJob; }
    TXpNotifyEvent OnEndPage() const { return ExportSettings().OnEndPage; }
    TCreateBitmapEvent OnCreateBitmap() const { return ExportSettings().OnCreateBitmap; }
    TEncodeGraphicEvent OnEncodeGraphic() const { return ExportSettings().OnEncodeGraphic; }
    TEncodeGraphicDoneEvent OnEncodeGraphicDone() const { return ExportSettings().OnEncodeGraphicDone; }
    TMakeImgFileNameEvent OnMakeImgFileName() const { return ExportSettings().OnMakeImgFileName; }
    TMakeRepFileNameEvent OnMakeRepFileName() const { return ExportSettings().OnMakeRepFileName; }
    // Each event has a single slot, so a new handler replaces the previous one instead of joining
    // it. If A is set and then B, only B remains.
    void SetOnBeginJob(TXpNotifyEvent e) { ExportSettings().OnBeginJob = std::move(e); }
    void SetOnBeginPage(TXpNotifyEvent e) { ExportSettings().OnBeginPage = std::move(e); }
    void SetOnEndJob(TXpNotifyEvent e) { ExportSettings().OnEndJob = std::move(e); }
    void SetOnEndPage(TXpNotifyEvent e) { ExportSettings().OnEndPage = std::move(e); }
    void SetOnCreateBitmap(TCreateBitmapEvent e) { ExportSettings().OnCreateBitmap = std::move(e); }
    void SetOnEncodeGraphic(TEncodeGraphicEvent e) { ExportSettings().OnEncodeGraphic = std::move(e); }
    void SetOnEncodeGraphicDone(TEncodeGraphicDoneEvent e) { ExportSettings().OnEncodeGraphicDone = std::move(e); }
    void SetOnMakeImgFileName(TMakeImgFileNameEvent e) { ExportSettings().OnMakeImgFileName = std::move(e); }
    void SetOnMakeRepFileName(TMakeRepFileNameEvent e) { ExportSettings().OnMakeRepFileName = std::move(e); }
};

// Makes TXpFilters known to the form reader.
void RegisterXpFiltersClass();
