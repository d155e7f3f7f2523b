/*
 * Publishes the component's accessors under the names a form uses, and registers the class. Each
 * table entry ties a name to member functions that pass the call on to the export settings.
 */
#include "xpexport/filters_component.h"

void TXpFilters::SetVisibleFilters(TXpVisibleFilters filters)
{
    // Assigning the set already in force ends here, so loading a form that holds the current set
    // leaves the registration untouched.
    if (!(filters == ExportSettings().VisibleFilters()))
        ExportSettings().SetVisibleFilters(filters);
}

void TXpFilters::DefineProperties(TPublisher<TXpFilters>& p)
{
    using C = TXpFilters;
    p.Text("About", &C::About, &C::SetAbout).NeverStored();
    // The object entries carry no setter: sub-settings are changed in place through the returned
    // pointer.
    p.Object("HTML", &C::HTML);
    p.Object("PDF", &C::PDF);
    p.Object("RTF", &C::RTF);
    p.Object("GIF", &C::GIF);
    p.Object("JPEG", &C::JPEG);
    p.Object("BMP", &C::BMP);
    p.Object("EMF", &C::EMF);
    p.Object("WMF", &C::WMF);
    p.Set("VisibleFilters", XpFilterKindNames(), &C::VisibleFilters, &C::SetVisibleFilters).AlwaysStored();
    p.Event("OnBeginJob", &C::OnBeginJob, &C::SetOnBeginJob);
    p.Event("OnBeginPage", &C::OnBeginPage, &C::SetOnBeginPage);
    p.Event("OnEndJob", &C::OnEndJob, &C::SetOnEndJob);
    p.Event("OnEndPage", &C::OnEndPage, &C::SetOnEndPage);
    p.Event("OnCreateBitmap", &C::OnCreateBitmap, &C::SetOnCreateBitmap);
    p.Event("OnEncodeGraphic", &C::OnEncodeGraphic, &C::SetOnEncodeGraphic);
    p.Event("OnEncodeGraphicDone", &C::OnEncodeGraphicDone, &C::SetOnEncodeGraphicDone);
    p.Event("OnMakeImgFileName", &C::OnMakeImgFileName, &C::SetOnMakeImgFileName);
    p.Event("OnMakeRepFileName", &C::OnMakeRepFileName, &C::SetOnMakeRepFileName);
}

void RegisterXpFiltersClass()
{
    // Must stay the same text as ClassName() returns.
    RegisterComponentClass<TXpFilters>("TXpFilters");
}
