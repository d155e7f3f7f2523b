// A pass that fails or is cancelled never leaves a file cut short under its final name:
// a disk that fills (a file-size limit, and a real small tmpfs where the machine lets us
// mount one) and a pass the user cancels leave the old files as they were, the files
// finished before as whole files, and no temporary file behind.
#include "files_fixture.h"

#include "base/errors.h"
#include "base/messages.h"
#include "report/printer.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mount.h>

using namespace filetest;

namespace {

const char* const kCreateFailed =
    "File could not be created.\r\nMake sure it is not in use or specify another name";

class FailedWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = SetMessageService(&messages);
    }
    void TearDown() override { SetMessageService(previous); }
    FilePath Stem() const { return dir.path().toStdString() + "/out"; }

    QTemporaryDir dir;
    TRecordingMessageService messages;
    IMessageService* previous = nullptr;
};

TEST_F(FailedWrites, ADiskThatFillsLeavesEveryFormatsOldFileAsItWas)
{
    TSampleReport sample = PreparedSample(2);
    for (const TFormat& format : Formats()) {
        SCOPED_TRACE(format.ext);
        QTemporaryDir here;
        const FilePath stem = here.path().toStdString() + "/out";
        const FilePath first = format.File(stem, 1);
        Put(Q(first), "old");
        messages.shown.clear();
        int code = 0;
        {
            TFileSizeLimit limit(100);
            ASSERT_TRUE(limit.Active());
            try {
                ExportReport(*sample.report, format.entry.ExportFilterClass, stem + "." + format.ext);
            } catch (const EInOutError& e) {
                code = e.ErrorCode();
            }
        }
        if (format.ext == "rtf") {
            // The RTF writer reports its failure itself, once.
            EXPECT_EQ(code, 0);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, kCreateFailed);
        } else {
            EXPECT_EQ(code, EFBIG) << "the system's error reaches the user";
            EXPECT_TRUE(messages.shown.empty());
        }
        EXPECT_EQ(BytesOrMissing(Q(first)), "old");
        EXPECT_EQ(Entries(here.path()), QStringList{Q(first).section('/', -1)});
    }
}

// Each format is cancelled on its second page of three; every page file and document of
// an earlier export is there beforehand.
TEST_F(FailedWrites, ACancelledPassKeepsTheOldFilesAndWritesOnlyWholePages)
{
    class TCancelAtPage : public IRlProgressObserver {
    public:
        void GenerationStarted(TRlCustomReport*) override {}
        void PageStarted(TRlCustomReport* report, int page) override
        {
            if (page == 2)
                report->Cancel();
        }
        void GenerationFinished(TRlCustomReport*) override {}
    } cancel;
    TSampleReport sample = PreparedSample(3);
    ASSERT_EQ(sample.report->Printer()->PageCount(), 3);
    sample.report->SetShowProgress(true);
    SetProgressObserver(&cancel);
    for (const TFormat& format : Formats()) {
        SCOPED_TRACE(format.ext);
        QTemporaryDir here;
        const FilePath stem = here.path().toStdString() + "/out";
        std::vector<FilePath> old;
        if (format.perPage)
            old = {format.File(stem, 1), format.File(stem, 2), format.File(stem, 3)};
        else
            old = {format.File(stem)};
        for (const FilePath& f : old)
            Put(Q(f), "old");
        ExportReport(*sample.report, format.entry.ExportFilterClass, stem + "." + format.ext);
        EXPECT_TRUE(sample.report->Cancelled());
        if (format.perPage) {
            // The page finished before the cancel is written whole; the one in progress
            // and the one never reached keep their old files.
            EXPECT_NE(BytesOrMissing(Q(old[0])), "old");
            EXPECT_EQ(BytesOrMissing(Q(old[1])), "old");
            EXPECT_EQ(BytesOrMissing(Q(old[2])), "old");
            if (format.ext != "htm" && format.ext != "emf" && format.ext != "wmf") {
                QImageReader reader(Q(old[0]));
                reader.setDecideFormatFromContent(true);
                EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
            }
        } else {
            EXPECT_EQ(BytesOrMissing(Q(old[0])), "old");
        }
        for (const QString& name : Entries(here.path()))
            EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
    }
    SetProgressObserver(nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

// A small file system of its own, unmounted whatever the test does.
class TSmallDisk {
public:
    TSmallDisk(const QString& where, const char* size)
        : where_(where.toStdString()),
          mounted_(::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           (std::string("size=") + size).c_str()) == 0)
    {
    }
    ~TSmallDisk()
    {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string where_;
    bool mounted_;
};

// The case users met: page bitmaps of 2.6 MB on a disk with room for one.
TEST_F(FailedWrites, AFullDiskKeepsThePagesWrittenWholeAndNoPartOfTheNext)
{
    TSmallDisk disk(dir.path(), "4m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no permission to mount a file system here";
    TSampleReport sample = PreparedSample(3);
    int code = 0;
    try {
        ExportReport(*sample.report, FormatOf("bmp").entry.ExportFilterClass, Stem() + ".bmp");
    } catch (const EInOutError& e) {
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(Entries(dir.path()), QStringList{"out0001.bmp"});
    QImageReader page(dir.path() + "/out0001.bmp");
    EXPECT_EQ(page.read().size(), QSize(794, 1123)) << page.errorString().toStdString();

    // The text writer meets the same disk, now full: its old file stays.
    ASSERT_TRUE(QFile::remove(dir.path() + "/out0001.bmp"));
    Put(dir.path() + "/out.TXT", "old");
    Put(dir.path() + "/filler", std::string(4 * 1024 * 1024, 'f'));
    code = 0;
    try {
        ExportReport(*sample.report, FormatOf("TXT").entry.ExportFilterClass, Stem() + ".TXT");
    } catch (const EInOutError& e) {
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(BytesOrMissing(dir.path() + "/out.TXT"), "old");
    EXPECT_EQ(Entries(dir.path()), (QStringList{"filler", "out.TXT"}));
}

}  // namespace
