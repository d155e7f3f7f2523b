// Every export format of the sample report and of a demo catalogue's product sheets,
// compared file by file with the SHA-256 digests kept in tests/testdata/pinned_outputs: a
// change of speed or memory must not change a byte. Clocks and the time zone are fixed.
// MERCALIS_WRITE_PINNED=1 rewrites the digest files (after a deliberate change of output).
#include "sample_report.h"
#include "sheet_fixture.h"
#include "tool_setup.h"

#include "base/messages.h"
#include "report/exportfilter.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/pdf_filter.h"
#include "xpexport/rtf_filter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using TDigests = std::map<std::string, std::string>;  // file name -> SHA-256 in hex

TDigests DigestsOf(const QString& dir)
{
    TDigests out;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out[info.fileName().toStdString()] =
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
    }
    return out;
}

std::string PinnedPath(const std::string& name)
{
    return std::string(MERCALIS_SOURCE_DIR) + "/tests/testdata/pinned_outputs/" + name + ".sha256";
}

TDigests ReadPinned(const std::string& name)
{
    TDigests out;
    std::ifstream in(PinnedPath(name));
    std::string digest, file;
    while (in >> digest >> file)
        out[file] = digest;
    return out;
}

void WritePinned(const std::string& name, const TDigests& digests)
{
    std::ofstream out(PinnedPath(name));
    for (const auto& [file, digest] : digests)
        out << digest << "  " << file << "\n";
}

// Saves the report through each filter class of the library once, as OUTDIR/<base>.<ext>.
void ExportEveryFormat(TRlCustomReport& report, const QString& outDir, const std::string& base)
{
    std::set<TRlExportFilterClass> done;
    const std::vector<TRlExportFilterLibraryEntry> entries(ExportFilterLibrary().begin(), ExportFilterLibrary().end());
    for (const TRlExportFilterLibraryEntry& e : entries) {
        if (!done.insert(e.ExportFilterClass).second)
            continue;
        const std::string target = (outDir + "/").toStdString() + base + "." + e.FileExtension;
        std::unique_ptr<TRlExportFilter> filter = CreateFilter(e.ExportFilterClass, target);
        if (auto* rtf = dynamic_cast<TXpRTFFilter*>(filter.get()))
            rtf->Clock = [] { return TXpRTFTimeStamp{2026, 12, 18, 9, 5}; };
        report.ExportTo(*filter);
    }
}

class PinnedOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousMessages_ = SetMessageService(&messages_);
        previousClock_ = SetPdfClock({[] { return TXpDateTime{2026, 12, 18, 9, 5, 7}; }, [] { return 180; }});
    }
    void TearDown() override
    {
        SetPdfClock(previousClock_);
        SetMessageService(previousMessages_);
        EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front().text;
    }

    // Compares the folder's files with the pinned digests (or pins them when asked).
    void ExpectPinned(const std::string& name)
    {
        const TDigests now = DigestsOf(out_.path());
        ASSERT_FALSE(now.empty());
        if (const char* w = std::getenv("MERCALIS_WRITE_PINNED"); w && std::string(w) == "1") {
            WritePinned(name, now);
            return;
        }
        const TDigests pinned = ReadPinned(name);
        ASSERT_FALSE(pinned.empty()) << "no digests at " << PinnedPath(name);
        for (const auto& [file, digest] : pinned) {
            auto it = now.find(file);
            if (it == now.end())
                ADD_FAILURE() << file << " is no longer written";
            else
                EXPECT_EQ(it->second, digest) << file << " changed";
        }
        for (const auto& [file, digest] : now)
            EXPECT_TRUE(pinned.count(file)) << file << " is written but not pinned";
    }

    // A demo catalogue of `products` products made by the tool as a user makes it.
    std::unique_ptr<TCatalogue> DemoCatalogue(int products)
    {
        const QString db = work_.filePath("demo.db");
        int status = -1;
        sheets::Run(DEMO_CATALOGUE, {db, QString::number(products)}, &status);
        EXPECT_EQ(status, 0);
        return std::make_unique<TCatalogue>(db.toStdString());
    }

    void ExportSheetsAndLetterhead(TCatalogue& store, bool letterhead)
    {
        sheets::Forms forms(&store);
        TRlReport& sheet = *forms.sheet->RlFichaProd;
        sheet.Prepare();
        ExportEveryFormat(sheet, out_.path(), "ficha");
        if (letterhead) {
            TRlReport& paper = *forms.letterhead->RlTimbrado;
            paper.Prepare();
            ExportEveryFormat(paper, out_.path(), "timbrado");
        }
    }

    QTemporaryDir work_;
    QTemporaryDir out_;

private:
    TRecordingMessageService messages_;
    IMessageService* previousMessages_ = nullptr;
    TXpPdfClock previousClock_;
};

}  // namespace

TEST_F(PinnedOutputs, SampleReportInEveryFormat)
{
    StartExportModules();
    TSampleReport sample = BuildSampleReport(4);
    sample.report->Prepare();
    ExportEveryFormat(*sample.report, out_.path(), "sample");
    ExpectPinned("sample");
}

// The sample's pictures are put together from grey ones; each must be the picture drawn
// on its own background, byte for byte (the colour carries into green and blue as records
// go on, so seeds around the carries are among them).
TEST(SamplePictures, AreThePicturesDrawnOnTheirBackgrounds)
{
    for (int seed : {0, 1, 2, 15, 16, 17, 255, 256, 4095, 4096, 4097, 6143, 9999, 10000, 65535, 65536})
        EXPECT_EQ(SamplePictureBytes(seed), DrawnSamplePictureBytes(TColor(0x00A05020 + seed * 0x10)))
            << "seed " << seed;
}

TEST_F(PinnedOutputs, DemoCatalogueSheetsAndLetterheadInEveryFormat)
{
    auto store = DemoCatalogue(7);
    ExportSheetsAndLetterhead(*store, true);
    ExpectPinned("sheets");
}

// Texts far longer than their boxes: only the lines that fit print, and they stay the same.
TEST_F(PinnedOutputs, SheetsWithTwoHundredThousandCharacterTextsInEveryFormat)
{
    auto store = DemoCatalogue(3);
    std::string words;
    const char* const kWords[] = {"descrição", "da", "peça", "artesanal", "esmaltada", "em", "cerâmica",
                                  "queimada", "a", "1.250", "graus;", "cores", "naturais."};
    for (unsigned i = 0; words.size() < 200000; ++i)
        words += std::string(kWords[(i * 7 + i / 13) % std::size(kWords)]) + (i % 41 == 40 ? "\n" : " ");
    const std::string longWord(200000, 'x');
    auto products = store->Products();
    products->First();
    const std::map<std::string, std::string> changes[] = {
        {{"Descricao", words}},
        {{"Descricao", longWord}, {"Obs", words}},
        {{"Cores", words}, {"Proveniencia", words}, {"Marca", words}},
    };
    for (const auto& change : changes) {
        products->Edit();
        products->FieldByName("Imprimir").SetAsString("True");
        for (const auto& [field, value] : change)
            products->FieldByName(field).SetAsString(value);
        products->Post();
        products->Next();
    }
    ExportSheetsAndLetterhead(*store, false);
    ExpectPinned("long_texts");
}

// Products that share one photo: it is read and packed once, and prints as before.
TEST_F(PinnedOutputs, SheetsOfProductsSharingOnePhotoInEveryFormat)
{
    auto store = DemoCatalogue(4);
    auto products = store->Products();
    products->First();
    const std::string photo = products->FieldByName("Foto").PictureBytes();
    for (; !products->Eof(); products->Next()) {
        products->Edit();
        products->FieldByName("Imprimir").SetAsString("True");
        products->FieldByName("Foto").LoadPictureFromBytes(photo);
        products->Post();
    }
    ExportSheetsAndLetterhead(*store, false);
    ExpectPinned("shared_photo");
}
