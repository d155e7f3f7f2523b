#pragma once
// The page-image writers: one file per page, drawn whole from the previewed pages of the
// source printer. OpenPage names the page file, ClosePage writes it; text lines are
// ignored. Each page is drawn and written on a background job while the pass makes the
// pages after it; its file takes its name only once the pages before it have.
#include "xpexport/export_filter.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class TMetafile;

class TXpImageFilter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    // Pages still being written are completed first: a pass that ended by another error
    // keeps the pages it had closed.
    ~TXpImageFilter() override;
    AnsiString ClassName() const override { return "TXpImageFilter"; }

    // The base steps, then BaseName := OutputFileName less the extension's length plus
    // one characters, and PageFiles emptied.
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    // Names the page's file (OnMakeRepFileName may change it), lists it in PageFiles and
    // sets CurrentPageFile in the folder of BaseName.
    void BeginPage() override;
    // Waits for the pages still being written and gives them their names, then the base.
    void EndExport() override;

    // The full path of the current page's file.
    FilePath CurrentPageFile;

protected:
    // The page is written only from page 1 on and when the exported object is a report.
    bool PageToWrite() const;
    // What the page bitmap is made from, taken from the report and the source printer
    // on the pass's thread: a copy of page PageNo's picture, so that a job drawing it
    // depends on nothing the pass or the preview may change.
    struct TPageDrawing {
        std::shared_ptr<const TMetafile> Page;  // null when the printer has no page
        int Width = 0;
        int Height = 0;
        TPixelFormat Format = pfDevice;
        bool Monochrome = false;
        // The page size in pixels at the report's zoom, white, with the page picture
        // drawn unscaled at (0, 0), then made monochrome when asked.
        std::unique_ptr<TBitmap> Draw() const;
    };
    TPageDrawing PageDrawing(TPixelFormat format, bool monochrome);

    // Creates CurrentPageFile (under a temporary name until it is committed). When it
    // cannot be created, the pages before it are completed first, so their files stay,
    // and then "Cannot create file" is raised.
    std::unique_ptr<TReplacingFileStream> CreatePageFile();
    // The bytes a job makes for the end of a page file.
    using TPageBytes = std::vector<std::uint8_t>;
    // Queues the current page: `make` makes its bytes on a background job. The bytes go into the file, and the file takes its name, once
    // every earlier page's file has, so the disk sees the pages one after another.
    void WriteInBackground(std::unique_ptr<TReplacingFileStream> file, std::function<TPageBytes()> make);
    // Completes every page in flight, in page order. A page that failed raises its error
    // as its own ClosePage would have: the pages after it are dropped and PageNo,
    // CurrentPageFile and PageFiles are put back to that page.
    void CompletePages() { CommitPages(0); }
    // The page end of the GIF and JPEG writers.
    void WriteJPEGPage(TPixelFormat format, bool monochrome, int quality, bool progressive);

private:
    struct TPageInFlight {
        std::unique_ptr<TReplacingFileStream> File;
        std::future<TPageBytes> Bytes;
        int PageNo = 0;
        FilePath PageFile;
        int Listed = 0;  // PageFiles' count when the page closed
    };
    // Commits the finished pages at the front; waits for the oldest while more than
    // `keep` are in flight.
    void CommitPages(std::size_t keep);
    void DropPages() noexcept;
    // How many pages may be in flight: the pool's threads and a couple more, fewer for
    // large pages.
    std::size_t MaxInFlight() const;

    std::deque<TPageInFlight> inFlight_;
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
