#pragma once
// The page-image writers: one file per page, drawn whole from the previewed pages of the
// source printer. OpenPage names the page file, ClosePage writes it; text lines are
// ignored.
#include "xpexport/export_filter.h"

class TXpImageFilter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    AnsiString ClassName() const override { return "TXpImageFilter"; }

    // The base steps, then BaseName := OutputFileName less the extension's length plus
    // one characters, and PageFiles emptied.
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    // Names the page's file (OnMakeRepFileName may change it), lists it in PageFiles and
    // sets CurrentPageFile in the folder of BaseName.
    void BeginPage() override;

    // The full path of the current page's file.
    FilePath CurrentPageFile;

protected:
    // The page is written only from page 1 on and when the exported object is a report.
    bool PageToWrite() const;
    // The page bitmap: the page size in pixels at the report's zoom, white, with page
    // PageNo drawn unscaled at (0, 0), then made monochrome when asked.
    std::unique_ptr<TBitmap> DrawPageBitmap(TPixelFormat format, bool monochrome);
};

// The GIF choice: its files hold JPEG data at quality 90 under the extension gif.
class TXpGIFFilter : public TXpImageFilter {
public:
    using TXpImageFilter::TXpImageFilter;
    AnsiString ClassName() const override { return "TXpGIFFilter"; }
    AnsiString GetFileExtension() override;  // "gif"
    AnsiString GetDisplayName() override;    // "GIF Image File"
    void ClosePage() override;
};

class TXpJPEGFilter : public TXpImageFilter {
public:
    using TXpImageFilter::TXpImageFilter;
    AnsiString ClassName() const override { return "TXpJPEGFilter"; }
    AnsiString GetFileExtension() override;  // "jpg"
    AnsiString GetDisplayName() override;    // "JPEG Image File"
    void ClosePage() override;
};

class TXpBMPFilter : public TXpImageFilter {
public:
    using TXpImageFilter::TXpImageFilter;
    AnsiString ClassName() const override { return "TXpBMPFilter"; }
    AnsiString GetFileExtension() override;  // "bmp"
    AnsiString GetDisplayName() override;    // "Bitmap File"
    void ClosePage() override;
};

// Both metafile writers: the page picture recorded into a metafile, saved as an enhanced
// metafile or a placeable Windows metafile.
class TXpMetafileFilter : public TXpImageFilter {
public:
    using TXpImageFilter::TXpImageFilter;
    AnsiString ClassName() const override { return "TXpMetafileFilter"; }
    void ClosePage() override;

    // True for EMF, False for WMF; set by the writers' BeginExport.
    bool EnhancedFormat = false;
};

class TXpEMFFilter : public TXpMetafileFilter {
public:
    using TXpMetafileFilter::TXpMetafileFilter;
    AnsiString ClassName() const override { return "TXpEMFFilter"; }
    AnsiString GetFileExtension() override;  // "emf"
    AnsiString GetDisplayName() override;    // "Enhanced Metafile"
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
};

class TXpWMFFilter : public TXpMetafileFilter {
public:
    using TXpMetafileFilter::TXpMetafileFilter;
    AnsiString ClassName() const override { return "TXpWMFFilter"; }
    AnsiString GetFileExtension() override;  // "wmf"
    AnsiString GetDisplayName() override;    // "Windows Metafile"
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
};
