// Stand-ins for the three document writers until their own files exist, so that the
// save list holds all eight kinds from the start. Each owner deletes its class and its
// accessor from this file when html_filter.cpp, pdf_filter.cpp or rtf_filter.cpp lands
// (the linker reports a duplicate accessor otherwise), and the last one deletes the file.
#include "xpexport/export_filter.h"

namespace {

class TPlaceholderPDFFilter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    AnsiString ClassName() const override { return "TXpPDFFilter"; }
    AnsiString GetFileExtension() override { return "pdf"; }
    AnsiString GetDisplayName() override { return "Adobe Acrobat Document"; }
    void BeginPage() override {}
};

} // namespace

TRlExportFilterClass XpPDFFilterClass() { return FilterClassOf<TPlaceholderPDFFilter>(); }
