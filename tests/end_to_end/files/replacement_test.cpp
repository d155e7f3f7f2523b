// Replacing a file whole: the new file takes the old one's place only once it is
// complete; a write that fails or is dropped leaves the old file, or none, and no
// temporary file behind.
#include "files_fixture.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/streams.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace filetest;

namespace {

// Each test writes through a TReplacingFileStream into a temporary folder of its own, then judges
// the outcome from outside the stream. It compares the bytes found under the name with the full
// folder listing, hidden entries included, so a leftover temporary file fails the comparison too.
// The tests on permissions, links and devices check what kind of entry the name is afterwards, and
// the last test needs no folder because it works on names alone.
class FileReplacement : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    FilePath Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

TEST_F(FileReplacement, TheFileChangesOnlyWhenTheNewOneIsCommitted)
{
    const struct {
        bool oldFile;
        bool commit;
        const char* expected;  // what the name holds afterwards
    } cases[] = {
        {false, true, "new"},
        {true, true, "new"},
        {true, false, "old"},
        {false, false, "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldFile ? "old file, " : "no file, ") + (c.commit ? "committed" : "dropped"));
        QTemporaryDir here;
        const QString name = here.path() + "/out.bin";
        if (c.oldFile)
            Put(name, "old");
        {
            // The stream lives in a block of its own so that its destructor has run before the
            // checks below; without Commit, that is the point where the new content must vanish.
            TReplacingFileStream f(name.toStdString());
            f.WriteString("new");
            EXPECT_EQ(BytesOrMissing(name), c.oldFile ? "old" : "<missing>") << "nothing changes while writing";
            EXPECT_EQ(f.FileName(), name.toStdString());
            if (c.commit)
                f.Commit();
        }
        EXPECT_EQ(BytesOrMissing(name), c.expected);
        // Only a dropped write with no earlier file leaves the folder empty; the other three cases
        // leave out.bin alone.
        EXPECT_EQ(Entries(here.path()), c.oldFile || c.commit ? QStringList{"out.bin"} : QStringList{});
    }
}

TEST_F(FileReplacement, TheNewFileKeepsTheOldOnesPermissions)
{
    Put(Q(Path("out.txt")), "old");
    // With the common umask 022 a new file would get 0644, so 0640 shows that the mode was carried
    // over.
    ASSERT_EQ(::chmod(Path("out.txt").c_str(), 0640), 0);
    TReplacingFileStream f(Path("out.txt"));
    f.WriteString("new");
    // The stream is still alive at the stat below, so the mode must be right as soon as Commit
    // returns.
    f.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(Path("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FileReplacement, ANameThatCannotBeAFileIsRefusedAtCreation)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    for (const std::string name : {"folder", "missing/out.txt", ""}) {
        SCOPED_TRACE(name);
        // Path("") would give the folder's own path with a slash, so the empty name is passed as
        // it is.
        const FilePath path = name.empty() ? FilePath() : Path(name);
        try {
            TReplacingFileStream f(path);
            ADD_FAILURE() << "created";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path);
        }
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{"folder"});

    // The message is Windows-1252 text like every message: the name converted once.
    try {
        // Path only joins bytes: the UTF-8 pair C3 81 goes in, and the message must hold the
        // single byte C1. Creation fails because that folder was never made.
        TReplacingFileStream f(Path("\xC3\x81rea/out.txt"));
        ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + Path("\xC1rea/out.txt"));
    }
}

TEST_F(FileReplacement, AWriteTheDiskRefusesRaisesAndTheOldFileStays)
{
    Put(Q(Path("out.bin")), "old");
    {
        TFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        TReplacingFileStream f(Path("out.bin"));
        // The system may accept the first 4096 of these 10000 bytes and report a short write;
        // EFBIG comes when writing goes on from there.
        const std::string block(10000, 'x');
        try {
            f.WriteString(block);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), EFBIG);
        }
    }
    EXPECT_EQ(BytesOrMissing(Q(Path("out.bin"))), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"out.bin"});
}

TEST_F(FileReplacement, ALinkIsFollowedToTheFileItNames)
{
    Put(Q(Path("real.txt")), "old");
    ASSERT_TRUE(QFile::link(Q(Path("real.txt")), Q(Path("link.txt"))));
    TReplacingFileStream f(Path("link.txt"));
    f.WriteString("new");
    f.Commit();
    // Renaming over link.txt would turn the link into a plain file and leave real.txt old, so both
    // are checked.
    EXPECT_TRUE(QFileInfo(Q(Path("link.txt"))).isSymLink());
    EXPECT_EQ(BytesOrMissing(Q(Path("real.txt"))), "new");
}

// Replacing a device node by a file would break it for every program: it is written.
TEST_F(FileReplacement, ADeviceIsWrittenInPlaceNeverReplaced)
{
    // A private null device, so a fault here cannot touch the system's own.
    if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device nodes here";
    {
        TReplacingFileStream f(Path("null"));
        f.WriteString("discarded");
        f.Commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat(Path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Entries(dir.path()), QStringList{"null"});
}

TEST_F(FileReplacement, WhatAKilledWriterLeftGoesWithTheNextFileInItsFolderButALiveWritersFileStays)
{
    const QString folder = dir.path();
    // Both names have the same form, a dot, the target's name, eight lowercase letters or digits,
    // then .part, so only the lock taken below tells them apart.
    const char* abandoned = ".out.bin.k2v9x0aa.part";
    const char* live = ".out.bin.7hq3m1zz.part";
    // Names that are not ours, however alike.
    const QStringList others = {".notes.part", "out.bin.k2v9x0aa.part", ".out.bin.K2V9X0AA.part", ".out.bin.k2v9x.part"};
    Put(folder + "/" + abandoned, "half");
    Put(folder + "/" + live, "writing");
    for (const QString& name : others)
        Put(folder + "/" + name, "mine");
    // A flock lock belongs to this one opening of the file, so it also blocks a lock tried through
    // another opening in the same process. It must be held until the commit is over.
    const int held = ::open((folder + "/" + live).toStdString().c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // The target is other.txt, while the leftovers are named after out.bin: the clean-up goes by
    // folder, not by target.
    TReplacingFileStream f(Path("other.txt"));
    f.WriteString("new");
    f.Commit();
    ::close(held);

    QStringList expected = others;
    expected << live << "other.txt";
    expected.sort();
    EXPECT_EQ(Entries(folder), expected);
}

TEST(FileNameParts, CharactersNotBytesAreDroppedFromTheEnd)
{
    // Counts are characters, so "relatório" less 4 loses five bytes, and a count beyond the length
    // gives an empty name.
    const struct {
        const char* name;
        size_t count;
        const char* expected;
    } cases[] = {
        {"rel.htm", 4, "rel"},
        {"relat\xC3\xB3rio", 4, "relat"},         // ó is one character of two bytes
        {"a\xC3\xA7\xC3\xA3o.jpg", 6, "a\xC3\xA7"},  // "ação.jpg" less "ão.jpg"
        {"\xE5\xA0\xB1\xE5\x91\x8A.htm", 4, "\xE5\xA0\xB1\xE5\x91\x8A"},
        {"\xE5\xA0\xB1\xE5\x91\x8A", 1, "\xE5\xA0\xB1"},
        {"ab", 4, ""},
        {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropLastCharacters(c.name, c.count), c.expected) << c.name;
}

}  // namespace
