/*
 * Pins down the low-level helpers for rounding, number formatting, Windows-1252 text, streams and
 * event binding. Most tests run a table of inputs through one function and compare the exact value
 * or bytes. The text tests treat AnsiString as one byte per character and UTF-8 as the outside
 * form. The tests that touch global state or the disk, the locale and temporary folders, put
 * things back at their end.
 */
#include "base/ansistring.h"
#include "base/errors.h"
#include "base/numfmt.h"
#include "base/object.h"
#include "base/rounding.h"
#include "base/streams.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

TEST(Rounding, HalvesGoToEven)
{
    // An exact half goes to the even neighbour, so 1.5 and 2.5 both give 2, while 2.5001 is past
    // the half and gives 3.
    struct { long double in; long long out; } cases[] = {
        {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {2.4999L, 2}, {2.5001L, 3},
        {793.7007874L, 794}, {1122.5196850L, 1123},
    };
    for (auto c : cases)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << double(c.in);
}

TEST(NumberFormat, IgnoresTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the first one
    // returned.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may not exist; the test holds either way
    EXPECT_EQ(FormatFixed(595.27559055L, 4), "595.2756");
    // The value rounds to zero and must lose its sign, giving "0.00" and not "-0.00".
    EXPECT_EQ(FormatFixed(-0.00001L, 2), "0.00");
    EXPECT_EQ(FormatTrimmed(12.5000L, 4), "12.5");
    EXPECT_EQ(FormatTrimmed(3.0L, 4), "3");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AnsiText, RoundTripsWindows1252AndReplacesTheRest)
{
    const std::string utf8 = "Ação – €5 “ok” 日";
    const AnsiString ansi = Utf8ToAnsi(utf8);
    // The literal is split after \x80 because a hexadecimal escape takes every hex digit that
    // follows, so the 5 would become part of it. The Japanese character has no Windows-1252 byte
    // and turns into a question mark.
    EXPECT_EQ(ansi, std::string("A\xE7\xE3o \x96 \x80" "5 \x93ok\x94 ?"));
    EXPECT_EQ(AnsiToUtf8(ansi), "Ação – €5 “ok” ?");
    EXPECT_TRUE(AnsiSameText("Arial", "ARIAL"));
    // Case folding covers the accented letters too: bytes E7 and C7 are the same letter in small
    // and capital.
    EXPECT_TRUE(AnsiSameText("\xE7\xE3o", "\xC7\xC3O"));
    EXPECT_FALSE(AnsiSameText("Arial", "Arial "));
    EXPECT_EQ(IntToStrPadded(7, 4), "0007");
    // The width is a minimum; a longer number is not cut.
    EXPECT_EQ(IntToStrPadded(10000, 4), "10000");
}

TEST(AnsiText, AsciiTakesTheShortWayAndComesOutAsTheFullConversionGivesIt)
{
    std::string every;
    // Holds the 128 ASCII characters including NUL, so a conversion that stops at a zero byte
    // would fail.
    for (int c = 0; c < 0x80; ++c)
        every.push_back(char(c));
    // Mixed texts go the full way: ASCII around one accented letter or at either end.
    const std::string texts[] = {every, "", "Referencia", "MC-00001", std::string("a\0b", 3), "é" + every, every + "é"};
    for (const std::string& t : texts) {
        // The expected value takes the route through QString, so any difference comes from the
        // short way for plain ASCII.
        EXPECT_EQ(Utf8ToAnsi(t), QStringToAnsi(QString::fromUtf8(t.data(), qsizetype(t.size())))) << t;
        const std::string ansi = QStringToAnsi(QString::fromUtf8(t.data(), qsizetype(t.size())));
        EXPECT_EQ(AnsiToUtf8(ansi), AnsiToQString(ansi).toUtf8().toStdString()) << t;
    }
}

TEST(AnsiText, C1ControlsBecomeAQuestionMarkNotTheSymbolsOfTheirBytes)
{
    struct Case {
        const char* utf8;
        AnsiString expected;
    };
    const Case cases[] = {
        {"a\u0080b", "a?b"},         // byte 0x80 would be the euro sign
        {"\u0081\u008D\u0090", "???"},  // bytes Windows-1252 leaves undefined
        {"x\u009Fy", "x?y"},         // byte 0x9F would be "Y" with diaeresis
        {"\u20AC\u0178", "\x80\x9F"},  // the real symbols keep their bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.expected) << c.utf8;
}

TEST(AnsiText, ControlCharactersAreDroppedButTabAndLineBreaks)
{
    struct Case {
        std::string in;
        AnsiString expected;
    };
    // Bytes below 0x20 are dropped, except tab, CR and LF. 0x7F and the bytes from 0x80 up stay,
    // which would fail if they were compared as negative signed characters.
    const Case cases[] = {
        {std::string("a\0b", 3), "ab"},
        {"x\x01\x07\x1By\x1F", "xy"},
        {"col\tcol\r\nnext\nline", "col\tcol\r\nnext\nline"},
        {"\x80\xE9 ~\x7F", "\x80\xE9 ~\x7F"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutControlCharacters(c.in), c.expected);
}

TEST(Streams, MemoryAndFile)
{
    TMemoryStream m;
    m.WriteString("hello");
    // Four of the five bytes remain from position 1; the first read takes them, so one byte more
    // is past the end and raises.
    m.SetPosition(1);
    char buf[4];
    m.ReadBuffer(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);

    const auto dir = std::filesystem::temp_directory_path() / "mercalis_stream_test";
    std::filesystem::create_directories(dir);
    const AnsiString name = (dir / "a.bin").string();
    m.SaveToFile(name);
    TMemoryStream back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.View(), "hello");
    EXPECT_THROW(TFileStream((dir / "no/such/x.bin").string(), fmCreate), EFCreateError);
    try {
        TFileStream f((dir / "no/such/x.bin").string(), fmCreate);
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + (dir / "no/such/x.bin").string());
    }
    std::filesystem::remove_all(dir);
}

// The spool gives back exactly what was written, in memory or past its limit in an
// unnamed file that leaves nothing in the folder; a folder that cannot take the file
// sends it to the system's temporary folder.
TEST(Streams, SpoolKeepsEveryByteWhereverItIsHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string data;
    // 7 and 26 share no factor, so the text runs through 26 letters before it repeats. A piece of
    // 777 bytes is 29 such rounds and 23 letters, so lost or swapped pieces show up.
    for (int i = 0; i < 50000; ++i)
        data += char('A' + i * 7 % 26);
    // The spool spills when its content grows beyond the limit, not when it reaches it: 50000
    // bytes with a limit of 50000 stay in memory.
    struct TCase {
        const char* name;
        std::string folder;
        std::size_t limit;
        bool spilled;
    } cases[] = {
        {"under the limit", dir.path().toStdString(), data.size() + 1, false},
        {"exactly at the limit", dir.path().toStdString(), data.size(), false},
        {"past the limit", dir.path().toStdString(), 1000, true},
        {"spilled at the first byte", dir.path().toStdString(), 0, true},
        {"missing folder", dir.filePath("no/such").toStdString(), 1000, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSpoolStream spool(c.folder, c.limit);
        // The last piece is shorter: 64 pieces make 49728 bytes and substr cuts the rest to 272.
        for (std::size_t at = 0; at < data.size(); at += 777)
            spool.WriteString(std::string_view(data).substr(at, 777));
        EXPECT_EQ(spool.Spilled(), c.spilled);
        EXPECT_EQ(spool.Size(), std::int64_t(data.size()));
        EXPECT_EQ(spool.Contents(), data);
        TMemoryStream copy;
        spool.SaveToStream(copy);
        EXPECT_EQ(copy.View(), data);
        // Overwriting in place and reading from a position, as any stream does.
        spool.SetPosition(10);
        spool.WriteString("xyz");
        spool.SetPosition(8);
        char buf[6];
        spool.ReadBuffer(buf, 6);
        // Bytes 10 to 12 were overwritten, so six bytes from 8 give old 8 and 9, then xyz, then
        // old 13.
        EXPECT_EQ(std::string(buf, 6), data.substr(8, 2) + "xyz" + data.substr(13, 1));
        EXPECT_EQ(spool.Size(), std::int64_t(data.size()));
        // Checked while the spool is still open, hidden entries included, so a spill file with a
        // visible name would be found.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

namespace {
struct Target : TObject {
    int hits = 0;
    void OnIt(TObject*) { ++hits; }
};
} // namespace

TEST(Events, NeverCallAHandlerWhoseObjectIsGone)
{
    TNotifyEvent e;
    EXPECT_FALSE(e.Assigned());
    int* seen = nullptr;
    {
        Target t;
        // The event outlives the target declared in this block, which is the situation under test.
        e = TNotifyEvent::Bind(&t, &Target::OnIt);
        EXPECT_TRUE(e.Assigned());
        e(nullptr);
        EXPECT_EQ(t.hits, 1);
        seen = &t.hits;
    }
    (void)seen;
    EXPECT_FALSE(e.Assigned());
    e(nullptr); // must not touch the destroyed target
}
