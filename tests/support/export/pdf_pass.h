#pragma once
// Drives the PDF writer as the report engine does (BeginExport, ClosePage before the first
// page, OpenPage / items / ClosePage per page, EndExport) over a printer and report set up
// by hand, with a fixed clock, recorded messages and fresh export settings. Also: a small
// reader of the written file's structure and the two outside readers (qpdf, pdftotext).
#include "export_pass.h"

#include "base/ansistring.h"
#include "base/messages.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/picture.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/pdf_filter.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace pdftest {

using exporttest::Count;
using exporttest::ReadBytes;
using testfiles::RunProgram;

// A checkered picture, so JPEG data differs from a plain fill.
inline std::unique_ptr<TBitmap> Checkers(int w, int h, TColor c = clRed)
{
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(x, y, ((x / 4 + y / 4) % 2) ? c : clWhite);
    return b;
}

// qpdf exits 0 only for a file without errors and warnings.
inline testfiles::TProgramRun QpdfCheck(const std::string& path)
{
    return RunProgram("qpdf", {"--check", QString::fromStdString(path)});
}

// For EXPECT_TRUE: qpdf --check finds neither errors nor warnings.
inline ::testing::AssertionResult QpdfAccepts(const std::string& path)
{
    const testfiles::TProgramRun r = QpdfCheck(path);
    if (r.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check " << path << " exit " << r.exitCode << ":\n"
                                         << r.output;
}

// The text pdftotext reads back, UTF-8.
inline std::string PdfToText(const std::string& path)
{
    return RunProgram("pdftotext", {"-enc", "UTF-8", QString::fromStdString(path), "-"}).output;
}

// The file's structure as the trailer and cross-reference table give it.
struct TPdfStructure {
    std::string bytes;
    long long startxref = -1;
    int size = -1;               // the trailer's /Size
    int xrefCount = -1;          // the count on the line after "xref"
    std::vector<long long> offsets;  // by object number; [0] is the free entry
    std::string error;

    // The text of object n from its header to "endobj" (or to "stream" for contents).
    std::string Object(int n) const
    {
        if (n <= 0 || n >= int(offsets.size()))
            return {};
        const auto from = std::size_t(offsets[std::size_t(n)]);
        const auto end = bytes.find("endobj", from);
        return bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
};

inline TPdfStructure ParsePdf(const std::string& bytes)
{
    TPdfStructure s;
    s.bytes = bytes;
    const std::string tail = "\r\n%%EOF";
    if (bytes.size() < tail.size() || bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0) {
        s.error = "file does not end with %%EOF without a line end";
        return s;
    }
    const auto sx = bytes.rfind("startxref\r\n");
    if (sx == std::string::npos) {
        s.error = "no startxref";
        return s;
    }
    s.startxref = std::stoll(bytes.substr(sx + 11));
    if (bytes.compare(std::size_t(s.startxref), 6, "xref\r\n") != 0) {
        s.error = "startxref does not point at xref";
        return s;
    }
    std::size_t p = std::size_t(s.startxref) + 6;
    if (bytes.compare(p, 2, "0 ") != 0) {
        s.error = "xref section does not start at 0";
        return s;
    }
    const auto eol = bytes.find("\r\n", p);
    s.xrefCount = std::stoi(bytes.substr(p + 2, eol - p - 2));
    p = eol + 2;
    for (int k = 0; k < s.xrefCount; ++k, p += 20) {
        const std::string entry = bytes.substr(p, 20);
        if (entry.size() != 20 || entry.compare(18, 2, "\r\n") != 0) {
            s.error = "entry " + std::to_string(k) + " is not 20 bytes";
            return s;
        }
        s.offsets.push_back(std::stoll(entry.substr(0, 10)));
    }
    const std::regex size(R"(/Size (\d+)\r\n)");
    std::smatch m;
    const std::string trailer = bytes.substr(p);
    if (trailer.compare(0, 9, "trailer\r\n") != 0 || !std::regex_search(trailer, m, size)) {
        s.error = "no trailer after the entries";
        return s;
    }
    s.size = std::stoi(m[1]);
    return s;
}

// Every object k sits at its recorded offset; every stream's /Length (direct or through
// a length object) counts the bytes between "stream" CR LF and "endstream".
inline void ExpectConsistent(const TPdfStructure& s)
{
    ASSERT_TRUE(s.error.empty()) << s.error;
    EXPECT_EQ(s.size, s.xrefCount);
    ASSERT_EQ(int(s.offsets.size()), s.xrefCount);
    EXPECT_EQ(s.offsets[0], 0);
    for (int k = 1; k < s.xrefCount; ++k) {
        const std::string head = std::to_string(k) + " 0 obj\r\n";
        EXPECT_EQ(s.bytes.compare(std::size_t(s.offsets[std::size_t(k)]), head.size(), head), 0)
            << "object " << k << " is not at offset " << s.offsets[std::size_t(k)];
    }
    for (int k = 1; k < s.xrefCount; ++k) {
        const auto from = std::size_t(s.offsets[std::size_t(k)]);
        const auto streamAt = s.bytes.find("stream\r\n", from);
        const auto endobj = s.bytes.find("endobj", from);
        if (streamAt == std::string::npos || streamAt > endobj)
            continue;
        const std::string dict = s.bytes.substr(from, streamAt - from);
        long long length = -1;
        std::smatch m;
        static const std::regex indirect(R"(/Length (\d+) 0 R)");
        static const std::regex direct(R"(/Length (\d+)\r\n)");
        if (std::regex_search(dict, m, indirect)) {
            const std::string lengthObj = s.Object(std::stoi(m[1]));
            const auto eol = lengthObj.find("\r\n");
            length = std::stoll(lengthObj.substr(eol + 2));
        } else if (std::regex_search(dict, m, direct)) {
            length = std::stoll(m[1]);
        }
        ASSERT_GE(length, 0) << "object " << k << " has a stream without /Length";
        const auto data = streamAt + 8;
        const auto endstream = s.bytes.find("endstream", data + std::size_t(length));
        ASSERT_NE(endstream, std::string::npos);
        // The content stream ends right before "endstream"; image data has one CR LF
        // after it that /Length leaves out.
        const long long gap = (long long)endstream - (long long)data - length;
        EXPECT_TRUE(gap == 0 || gap == 2) << "object " << k << ": /Length " << length
                                           << " but " << (endstream - data) << " bytes";
    }
}

// The content stream of page object `page` (the bytes between "stream" CR LF and
// "endstream").
inline std::string PageContent(const TPdfStructure& s, int page)
{
    const std::string obj = s.Object(page);
    std::smatch m;
    static const std::regex contents(R"(/Contents (\d+) 0 R)");
    if (!std::regex_search(obj, m, contents))
        return {};
    const int c = std::stoi(m[1]);
    const auto from = std::size_t(s.offsets[std::size_t(c)]);
    const auto data = s.bytes.find("stream\r\n", from) + 8;
    const auto end = s.bytes.find("endstream", data);
    return s.bytes.substr(data, end - data);
}

// One pass's world: settings, printer, report, bands and printables, a temp folder.
class PdfPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpExportStop();
        XpExportStart();
        previousClock = SetPdfClock({[] { return TXpDateTime{2026, 12, 18, 9, 5, 7}; },
                                     [] { return 180; }});
        previousMessages = SetMessageService(&messages);
        SetPages(1);
        printer.SetTitle("Ficha do produto");
        font.SetName("Arial");
        font.SetSize(10);
        font.SetColor(clBlack);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        SetMessageService(previousMessages);
        SetPdfClock(previousClock);
        printables.clear();
        bands.clear();
        XpExportStop();
    }

    void SetPages(int n)
    {
        printer.BeginDoc(2100, 2970);
        for (int i = 0; i < n; ++i) {
            printer.NewPage();
            printer.EndPage();
        }
        printer.EndDoc();
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    TXpPDFSettings& Settings() { return *ExportSettings().PDF(); }

    void Begin(TXpPDFFilter& f) { exporttest::BeginPass(f, printer, report); }
    void Page(TXpPDFFilter& f, const std::function<void(int)>& items, bool close = true)
    {
        exporttest::PassPage(f, items, close);
    }
    // A whole pass over the printer's pages; returns the file's bytes.
    std::string Run(const std::string& name, const std::function<void(TXpPDFFilter&, int)>& items = {})
    {
        TXpPDFFilter f(Path(name));
        Begin(f);
        for (int i = 0; i < printer.PageCount(); ++i)
            Page(f, [&](int page) {
                if (items)
                    items(f, page);
            });
        f.EndExport();
        return ReadBytes(Path(name));
    }

    void Text(TXpPDFFilter& f, long double x, long double y, const AnsiString& text,
              TAlignment a = taLeftJustify)
    {
        f.PlaceText(x, y, &font, clWhite, a, text);
    }

    TRlBand& NewBand(TColor color = clWhite)
    {
        bands.push_back(std::make_unique<TRlBand>());
        TRlBand& band = *bands.back();
        band.SetWidth(1900);
        band.SetHeight(500);
        band.SetColor(color);
        band.SetParent(&report);
        return band;
    }
    template <class T>
    T& NewPrintable(TRlCustomBand& band, long double left, long double top, long double width,
                    long double height)
    {
        auto p = std::make_unique<T>();
        T& ref = *p;
        ref.SetBounds(left, top, width, height);
        ref.SetParent(&band);
        printables.push_back(std::move(p));
        return ref;
    }

    QTemporaryDir dir;
    TRlPrinter printer;
    TRlReport report;
    TFont font;
    TRecordingMessageService messages;
    std::vector<std::unique_ptr<TRlBand>> bands;
    std::vector<std::unique_ptr<TRlPrintable>> printables;

private:
    TXpPdfClock previousClock;
    IMessageService* previousMessages = nullptr;
};

}  // namespace pdftest
