#pragma once
// The report printer: the device a report is generated on and the store of its pages.
// Previewed pages are metafiles of the paper's size in screen pixels (96 per inch), so
// one 0.1 mm is 96/254 pixels and there is no unprintable margin.
#include "base/ansistring.h"
#include "base/object.h"

#include <memory>
#include <vector>

class TCanvas;
class TMetafile;

class TRlPrinter : public TObject {
public:
    // The screen's pixels per 0.1 mm: 96 / 254.
    static constexpr long double kScreenFactor = 96.0L / 254.0L;

    TRlPrinter();
    ~TRlPrinter() override;
    TRlPrinter(const TRlPrinter&) = delete;
    TRlPrinter& operator=(const TRlPrinter&) = delete;

    AnsiString ClassName() const override { return "TRlPrinter"; }

    // The report's title.
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title) { title_ = title; }

    // Device pixels per 0.1 mm.
    long double XFactor() const { return xFactor_; }
    long double YFactor() const { return yFactor_; }
    // The unprintable margin in 0.1 mm (0 for previewed pages).
    long double LeftOffset() const { return leftOffset_; }
    long double TopOffset() const { return topOffset_; }
    // A report position in 0.1 mm to a device pixel: (v - offset) * factor, rounded
    // halves to even.
    int PrinterPixelX(long double v) const;
    int PrinterPixelY(long double v) const;
    // A size in 0.1 mm to device pixels: v * factor, rounded halves to even.
    int SizeX(long double v) const;
    int SizeY(long double v) const;

    // Paper size in 0.1 mm and in device pixels (the size of every page metafile).
    long double PaperWidth() const { return paperWidth_; }
    long double PaperHeight() const { return paperHeight_; }
    int PaperWidthPixels() const;
    int PaperHeightPixels() const;

    // Stored pages, counted from 1.
    int PageCount() const { return int(pages_.size()); }
    // The picture of page n; EListError when n is out of range.
    TMetafile* PageMetafile(int n) const;
    // Makes page n the current page picture (EListError when out of range).
    void SelectPage(int n);
    int SelectedPage() const { return selected_; }
    // The page selected last; nullptr before any selection.
    TMetafile* CurrentPage() const;

    // --- Generation (the engine's side) -------------------------------------------
    // Starts a new set of pages on paper of the given size (0.1 mm); drops the old ones.
    void BeginDoc(long double paperWidth, long double paperHeight);
    // Starts page PageCount() + 1: a white page picture with a canvas to draw on. With
    // `keep` False (an export pass: drawing suppressed) the page is drawn and dropped
    // when the next one starts, so only the current page is ever held.
    void NewPage();
    // Completes the current page's picture.
    void EndPage();
    void EndDoc();
    // The canvas of the page being generated; nullptr between pages.
    TCanvas* Canvas() const;
    // Pages are kept (preview) or dropped after drawing (an export pass).
    bool KeepPages() const { return keep_; }
    void SetKeepPages(bool keep) { keep_ = keep; }
    // Number of pages generated since BeginDoc, kept or not.
    int PagesGenerated() const { return generated_; }
    // Drops every stored page.
    void Clear();

private:
    AnsiString title_;
    long double xFactor_ = kScreenFactor;
    long double yFactor_ = kScreenFactor;
    long double leftOffset_ = 0;
    long double topOffset_ = 0;
    long double paperWidth_ = 2100;
    long double paperHeight_ = 2970;
    std::vector<std::unique_ptr<TMetafile>> pages_;
    std::unique_ptr<TCanvas> canvas_;  // records into the last page, or draws nowhere
    int selected_ = 0;
    int generated_ = 0;
    bool keep_ = true;
};
