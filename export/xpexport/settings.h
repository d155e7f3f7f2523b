#pragma once
// The export settings: one module-wide object from which every filter of the export pack
// takes its options and events, since the report engine creates a filter from nothing but
// its class and the chosen file name.
//
// Starting the module: the application calls XpExportStart() once, after the report
// engine's filter library exists (it is a function-local static, so any time) and before
// it creates its first form; XpExportStop() at shut-down. ExportSettings() reaches the
// object from anywhere and starts the module first if nobody has (so a test, a tool or a
// static initialiser never meets a missing object). A test that needs a fresh object with
// every default and the eight kinds registered calls XpExportStop() then XpExportStart().
// Starting also makes the settings component (TXpFilters) known to the form reader.
#include "base/ansistring.h"
#include "base/object.h"
#include "base/persistent.h"
#include "base/publisher.h"
#include "base/set.h"
#include "base/stringlist.h"
#include "graphics/bitmap.h"
#include "report/rl_export_filter.h"

#include <cstdint>
#include <memory>

class TXpExportFilter;
class TFileStream;

// The maker of the export pack, as its filters report it, and the project's web page.
inline constexpr const char* kXpMakerName = "Mercalis";
inline constexpr const char* kXpWebAddress = "https://mercalis.example";
// The pack's version, as the document writers' producer lines name it.
inline constexpr const char* kXpPackVersion = "1.1";

// String resources of the export pack's defaults (the texts are registered by base).
inline constexpr int kResCreator = 65079;       // "Relato"
inline constexpr int kResFirstLink = 65080;     // "First"
inline constexpr int kResPreviousLink = 65081;  // "Previous"
inline constexpr int kResNextLink = 65082;      // "Next"
inline constexpr int kResLastLink = 65083;      // "Last"

// One kind per filter class of the pack; every loop over kinds runs in this order.
enum TXpFilterKind : std::uint8_t { fkHTML, fkPDF, fkRTF, fkGIF, fkJPEG, fkBMP, fkEMF, fkWMF };
inline constexpr int kXpFilterKindCount = 8;
using TXpVisibleFilters = TSet<TXpFilterKind>;
inline constexpr TXpVisibleFilters kAllXpFilters =
    TXpVisibleFilters::FromBits((1u << kXpFilterKindCount) - 1);

// The picture format of the document writers' pictures.
enum TXpImageFormat : std::uint8_t { ifGIF, ifJPG, ifBMP };

// 1 to 100 by intent; held in one byte without a range test, so 0 and 101..255 reach the
// encoder, which takes them as 1 and 100.
using TJPEGQualityRange = std::uint8_t;

// Names as form descriptions spell them.
const TEnumNames& XpFilterKindNames();
const TEnumNames& XpImageFormatNames();

// The filter class of each kind. Each writer's file defines its class's accessor:
// html_filter.cpp, pdf_filter.cpp, rtf_filter.cpp and image_filters.cpp.
TRlExportFilterClass XpHTMLFilterClass();
TRlExportFilterClass XpPDFFilterClass();
TRlExportFilterClass XpRTFFilterClass();
TRlExportFilterClass XpGIFFilterClass();
TRlExportFilterClass XpJPEGFilterClass();
TRlExportFilterClass XpBMPFilterClass();
TRlExportFilterClass XpEMFFilterClass();
TRlExportFilterClass XpWMFFilterClass();
TRlExportFilterClass XpFilterClassOf(TXpFilterKind kind);

// Event types. Parameters passed by reference are the ones a handler may change.
using TXpNotifyEvent = TEvent<TXpExportFilter*>;
// Sender, Bmp, FileStream, PageNo, var Continue.
using TCreateBitmapEvent = TEvent<TXpExportFilter*, TBitmap*, TFileStream*, int, bool&>;
// Sender, AObject, var UniqueImage, var ReuseImageIndex.
using TEncodeGraphicEvent = TEvent<TXpExportFilter*, TObject*, bool&, int&>;
// Sender, AObject, ObjectImageIndex.
using TEncodeGraphicDoneEvent = TEvent<TXpExportFilter*, TObject*, int>;
// Sender, var FileName (a path), var AltText (report text), PageNo.
using TMakeImgFileNameEvent = TEvent<TXpExportFilter*, FilePath&, AnsiString&, int>;
// Sender, var FileName (a name in the output's folder), PageNo.
using TMakeRepFileNameEvent = TEvent<TXpExportFilter*, FilePath&, int>;

// ---- Settings classes ----------------------------------------------------------------
// Assign copies every published value from an object of the same class; nil or another
// class raises EConvertError and changes nothing.

class TXpDocumentFilterSettings : public TPersistent {
public:
    TXpDocumentFilterSettings();
    AnsiString ClassName() const override { return "TXpDocumentFilterSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpDocumentFilterSettings>(TPersistent::Published());
    }
    static void DefineProperties(TPublisher<TXpDocumentFilterSettings>& p);

    const AnsiString& Author() const { return author_; }
    void SetAuthor(const AnsiString& v) { author_ = v; }
    const AnsiString& Creator() const { return creator_; }
    void SetCreator(const AnsiString& v) { creator_ = v; }
    bool ExportImages() const { return exportImages_; }
    void SetExportImages(bool v) { exportImages_ = v; }
    TJPEGQualityRange JPEGQuality() const { return jpegQuality_; }
    void SetJPEGQuality(TJPEGQualityRange v) { jpegQuality_ = v; }
    const AnsiString& Keywords() const { return keywords_; }
    void SetKeywords(const AnsiString& v) { keywords_ = v; }
    TPixelFormat ImagePixelFormat() const { return imagePixelFormat_; }
    void SetImagePixelFormat(TPixelFormat v) { imagePixelFormat_ = v; }

protected:
    void CopyDocumentValues(const TXpDocumentFilterSettings& from);

private:
    AnsiString author_;
    AnsiString creator_;
    bool exportImages_ = true;
    TJPEGQualityRange jpegQuality_ = 100;
    AnsiString keywords_;
    TPixelFormat imagePixelFormat_ = pf24bit;
};

class TXpHTMLSettings : public TXpDocumentFilterSettings {
public:
    TXpHTMLSettings();
    AnsiString ClassName() const override { return "TXpHTMLSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpHTMLSettings>(TXpDocumentFilterSettings::Published());
    }
    static void DefineProperties(TPublisher<TXpHTMLSettings>& p);

    TXpImageFormat ExportImageFormat() const { return exportImageFormat_; }
    void SetExportImageFormat(TXpImageFormat v) { exportImageFormat_ = v; }
    const AnsiString& FirstLinkText() const { return firstLinkText_; }
    void SetFirstLinkText(const AnsiString& v) { firstLinkText_ = v; }
    const AnsiString& LastLinkText() const { return lastLinkText_; }
    void SetLastLinkText(const AnsiString& v) { lastLinkText_ = v; }
    const AnsiString& NextLinkText() const { return nextLinkText_; }
    void SetNextLinkText(const AnsiString& v) { nextLinkText_ = v; }
    const AnsiString& PrevLinkText() const { return prevLinkText_; }
    void SetPrevLinkText(const AnsiString& v) { prevLinkText_ = v; }
    const AnsiString& ImageDir() const { return imageDir_; }
    void SetImageDir(const AnsiString& v) { imageDir_ = v; }
    bool GraphicNavUseWebdings() const { return graphicNavUseWebdings_; }
    void SetGraphicNavUseWebdings(bool v) { graphicNavUseWebdings_ = v; }
    bool SingleFile() const { return singleFile_; }
    void SetSingleFile(bool v) { singleFile_ = v; }
    bool ShowNavigator() const { return showNavigator_; }
    void SetShowNavigator(bool v) { showNavigator_ = v; }
    bool UseTextLinks() const { return useTextLinks_; }
    void SetUseTextLinks(bool v) { useTextLinks_ = v; }

private:
    TXpImageFormat exportImageFormat_ = ifJPG;
    AnsiString firstLinkText_;
    AnsiString lastLinkText_;
    AnsiString nextLinkText_;
    AnsiString prevLinkText_;
    AnsiString imageDir_;
    bool graphicNavUseWebdings_ = false;
    bool singleFile_ = false;
    bool showNavigator_ = true;
    bool useTextLinks_ = false;
};

class TXpPDFSettings : public TXpDocumentFilterSettings {
public:
    AnsiString ClassName() const override { return "TXpPDFSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpPDFSettings>(TXpDocumentFilterSettings::Published());
    }
    static void DefineProperties(TPublisher<TXpPDFSettings>& p);

    TXpImageFormat ExportImageFormat() const { return exportImageFormat_; }
    void SetExportImageFormat(TXpImageFormat v) { exportImageFormat_ = v; }

private:
    TXpImageFormat exportImageFormat_ = ifJPG;
};

class TXpRTFSettings : public TXpDocumentFilterSettings {
public:
    AnsiString ClassName() const override { return "TXpRTFSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpRTFSettings>(TXpDocumentFilterSettings::Published());
    }
    static void DefineProperties(TPublisher<TXpRTFSettings>& p);

    TXpImageFormat ExportImageFormat() const { return exportImageFormat_; }
    void SetExportImageFormat(TXpImageFormat v) { exportImageFormat_ = v; }

private:
    TXpImageFormat exportImageFormat_ = ifJPG;
};

// Page-image settings shared by the GIF and BMP writers.
class TXpPageImageSettings : public TPersistent {
public:
    AnsiString ClassName() const override { return "TXpPageImageSettings"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpPageImageSettings>(TPersistent::Published());
    }
    static void DefineProperties(TPublisher<TXpPageImageSettings>& p);

    bool Monochrome() const { return monochrome_; }
    void SetMonochrome(bool v) { monochrome_ = v; }
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat v) { pixelFormat_ = v; }

protected:
    void CopyImageValues(const TXpPageImageSettings& from)
    {
        monochrome_ = from.monochrome_;
        pixelFormat_ = from.pixelFormat_;
    }

private:
    bool monochrome_ = false;
    TPixelFormat pixelFormat_ = pf24bit;
};

class TXpGIFSettings : public TXpPageImageSettings {
public:
    AnsiString ClassName() const override { return "TXpGIFSettings"; }
    void Assign(const TPersistent* source) override;
};

class TXpBMPSettings : public TXpPageImageSettings {
public:
    AnsiString ClassName() const override { return "TXpBMPSettings"; }
    void Assign(const TPersistent* source) override;
};

class TXpJPEGSettings : public TXpPageImageSettings {
public:
    AnsiString ClassName() const override { return "TXpJPEGSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpJPEGSettings>(TXpPageImageSettings::Published());
    }
    static void DefineProperties(TPublisher<TXpJPEGSettings>& p);

    bool ProgressiveEncoding() const { return progressiveEncoding_; }
    void SetProgressiveEncoding(bool v) { progressiveEncoding_ = v; }
    TJPEGQualityRange Quality() const { return quality_; }
    void SetQuality(TJPEGQualityRange v) { quality_ = v; }

private:
    bool progressiveEncoding_ = true;
    TJPEGQualityRange quality_ = 100;
};

class TXpMetafileSettings : public TPersistent {
public:
    AnsiString ClassName() const override { return "TXpMetafileSettings"; }
    void Assign(const TPersistent* source) override;
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpMetafileSettings>(TPersistent::Published());
    }
    static void DefineProperties(TPublisher<TXpMetafileSettings>& p);

    bool FillUnusedArea() const { return fillUnusedArea_; }
    void SetFillUnusedArea(bool v) { fillUnusedArea_ = v; }

private:
    bool fillUnusedArea_ = true;
};

// ---- The export settings object ------------------------------------------------------

class TXpExportSettings : public TPersistent {
public:
    // Creates the eight settings objects with their defaults, then makes all eight kinds
    // visible, which registers their filter classes in kind order.
    TXpExportSettings();
    // Frees the settings and the lists, then unregisters every kind still visible.
    ~TXpExportSettings() override;
    TXpExportSettings(const TXpExportSettings&) = delete;
    TXpExportSettings& operator=(const TXpExportSettings&) = delete;

    AnsiString ClassName() const override { return "TXpExportSettings"; }
    const TPropertyList& Published() const override
    {
        return PublishedTable<TXpExportSettings>(TPersistent::Published());
    }
    static void DefineProperties(TPublisher<TXpExportSettings>& p);

    // Run-time fields of the pass that is running.
    int ImageCount = 0;
    // The SRC value written for each picture file (document text).
    TStringList* ImageFiles() const { return imageFiles_.get(); }
    // The page files' names, without folder (file names, UTF-8).
    TStringList* PageFiles() const { return pageFiles_.get(); }
    long double PixelsPerUnitX = 0;
    long double PixelsPerUnitY = 0;

    TXpVisibleFilters VisibleFilters() const { return visibleFilters_; }
    // Unregisters the kinds that leave the set, then registers those that join it, each
    // in kind order.
    void SetVisibleFilters(TXpVisibleFilters filters);

    // The owned settings: the same object for the settings object's whole life.
    TXpHTMLSettings* HTML() const { return html_.get(); }
    TXpPDFSettings* PDF() const { return pdf_.get(); }
    TXpRTFSettings* RTF() const { return rtf_.get(); }
    TXpGIFSettings* GIF() const { return gif_.get(); }
    TXpJPEGSettings* JPEG() const { return jpeg_.get(); }
    TXpBMPSettings* BMP() const { return bmp_.get(); }
    TXpMetafileSettings* EMF() const { return emf_.get(); }
    TXpMetafileSettings* WMF() const { return wmf_.get(); }
    // Copy the given object's values into the owned one; nil raises EConvertError.
    void SetHTML(const TXpHTMLSettings* v) { html_->Assign(v); }
    void SetPDF(const TXpPDFSettings* v) { pdf_->Assign(v); }
    void SetRTF(const TXpRTFSettings* v) { rtf_->Assign(v); }
    void SetGIF(const TXpGIFSettings* v) { gif_->Assign(v); }
    void SetJPEG(const TXpJPEGSettings* v) { jpeg_->Assign(v); }
    void SetBMP(const TXpBMPSettings* v) { bmp_->Assign(v); }
    void SetEMF(const TXpMetafileSettings* v) { emf_->Assign(v); }
    void SetWMF(const TXpMetafileSettings* v) { wmf_->Assign(v); }

    TXpNotifyEvent OnBeginJob;
    TXpNotifyEvent OnBeginPage;
    TXpNotifyEvent OnEndJob;
    TXpNotifyEvent OnEndPage;
    TCreateBitmapEvent OnCreateBitmap;
    TEncodeGraphicEvent OnEncodeGraphic;
    TEncodeGraphicDoneEvent OnEncodeGraphicDone;
    TMakeRepFileNameEvent OnMakeRepFileName;
    TMakeImgFileNameEvent OnMakeImgFileName;

private:
    std::unique_ptr<TStringList> imageFiles_;
    std::unique_ptr<TStringList> pageFiles_;
    TXpVisibleFilters visibleFilters_;
    std::unique_ptr<TXpHTMLSettings> html_;
    std::unique_ptr<TXpPDFSettings> pdf_;
    std::unique_ptr<TXpRTFSettings> rtf_;
    std::unique_ptr<TXpGIFSettings> gif_;
    std::unique_ptr<TXpJPEGSettings> jpeg_;
    std::unique_ptr<TXpBMPSettings> bmp_;
    std::unique_ptr<TXpMetafileSettings> emf_;
    std::unique_ptr<TXpMetafileSettings> wmf_;
};

// Module start and stop (see the top of this file).
void XpExportStart();
void XpExportStop();
bool XpExportStarted();
TXpExportSettings& ExportSettings();
