/*
 * Checks string lists, file name splitting, enum sets and message dialogs against small literal
 * examples. The tests share no state, so each builds what it needs locally.
 */
#include "base/files.h"
#include "base/messages.h"
#include "base/set.h"
#include "base/stringlist.h"

#include <gtest/gtest.h>

TEST(StringList, SearchesUnsortedIgnoringCaseFromTheFirst)
{
    TStringList l;
    TObject a, b;
    l.AddObject("img/rep_I0001.jpg", &a);
    // Differs from the first entry only in case, so IndexOf must stop at 0, while IndexOfObject
    // tells the two apart by pointer.
    l.AddObject("IMG/REP_I0001.JPG", &b);
    l.Add("other");
    EXPECT_EQ(l.IndexOf("img/Rep_i0001.jpg"), 0);
    EXPECT_EQ(l.IndexOfObject(&b), 1);
    EXPECT_EQ(l.IndexOf("missing"), -1);
    EXPECT_THROW(l.Strings(3), EListError);
    EXPECT_EQ(l.Text(), "img/rep_I0001.jpg\r\nIMG/REP_I0001.JPG\r\nother\r\n");
    // CRLF, LF and a lone CR each end a line; the final CR adds no fifth, empty item.
    l.SetText("a\r\n\r\nb\nc\r");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[3], "c");
}

TEST(Paths, PartsOfAFileName)
{
    // The dot in "/a.b/ficha" belongs to the directory, so the extension stays empty.
    struct { const char* in; const char* path; const char* name; const char* ext; } cases[] = {
        {"/tmp/rel/ficha.jpeg", "/tmp/rel/", "ficha.jpeg", ".jpeg"},
        {"ficha", "", "ficha", ""},
        {"/a.b/ficha", "/a.b/", "ficha", ""},
        {"rep.htm", "", "rep.htm", ".htm"},
    };
    for (auto c : cases) {
        EXPECT_EQ(ExtractFilePath(c.in), c.path) << c.in;
        EXPECT_EQ(ExtractFileName(c.in), c.name) << c.in;
        EXPECT_EQ(ExtractFileExt(c.in), c.ext) << c.in;
    }
    EXPECT_EQ(ChangeFileExt("/a.b/ficha", ".pdf"), "/a.b/ficha.pdf");
    EXPECT_EQ(ChangeFileExt("x.html", ""), "x");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
}

TEST(Sets, BitsFollowOrdinals)
{
    enum class K { a, b, c };
    TSet<K> s{K::a, K::c};
    // Ordinals 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(s.Bits(), 5u);
    EXPECT_TRUE((s - TSet<K>{K::a}) == TSet<K>{K::c});
    EXPECT_TRUE(TSet<K>{}.Empty());
}

TEST(Messages, RecorderCatchesWhatWouldBeShown)
{
    TRecordingMessageService rec;
    {
        // The recorder is declared outside this scope, so it outlives the guard and can be read
        // afterwards.
        TMessageServiceGuard guard(&rec);
        EXPECT_EQ(MessageDlg("File could not be created.", TMsgDlgType::mtError, mbOK), mrOk);
    }
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].type, TMsgDlgType::mtError);
}
