/*
 * Reads short RTF documents and checks the paragraphs, runs and formats that come out. Read hands
 * the reader a default format and alignment; control words change the current format, a group's
 * end restores the one from its start, and neighbouring text of equal format forms one run. Text
 * is held as Windows-1252 bytes, with a single carriage return between paragraphs. The later tests
 * feed broken input, for which the reader must still return a document whose length agrees with
 * its text.
 */
#include "richtext/rtf_reader.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// 24 half-points are 12 points. The sample sets 28, 20 and 18, so a size that was not applied
// shows as 24.
TRichCharFormat Defaults()
{
    TRichCharFormat f;
    f.FontName = "Times New Roman";
    f.HalfPoints = 24;
    f.Color = clBlack;
    return f;
}

TRichTextDocument Read(std::string_view rtf, TParaAlignment align = paLeftJustify)
{
    return ReadRtf(rtf, Defaults(), align);
}

// at() throws when the paragraph or run is missing, so the test fails instead of reading past the
// end. The reference points into the document, which must outlive it.
const TRichRun& RunAt(const TRichTextDocument& doc, size_t para, size_t run)
{
    return doc.Paragraphs().at(para).Runs.at(run);
}

// The colour table opens with an empty entry, so \cf0 is the automatic colour, \cf1 the red and
// \cf2 the navy. The tables, the generator and the info group must leave no text behind. The last
// paragraph has no \par, and the group's end closes it.
const char* const kSample =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
    "{\\*\\generator Writer 1.0;}{\\info{\\title Sample}{\\author Me}}"
    "\\pard\\qc\\f0\\fs28 Title\\par"
    "\\pard\\f1\\fs20 Plain {\\b bold} {\\i italic} {\\ul under}{\\ulnone  no} {\\strike gone} "
    "\\cf1 red\\cf0  auto \\cf2 navy\\par"
    "\\pard\\qr Caf\\'e9 na\\u239?ve \\{braces\\} back\\\\slash\\par"
    "\\qj\\fs18 last}";

}  // namespace

TEST(RtfReader, TextOfParagraphsIsJoinedByCarriageReturns)
{
    const TRichTextDocument doc = Read(kSample);
    ASSERT_EQ(doc.Paragraphs().size(), 4u);
    EXPECT_EQ(doc.Paragraphs()[0].Text(), "Title");
    EXPECT_EQ(doc.Paragraphs()[1].Text(), "Plain bold italic under no gone red auto navy");
    EXPECT_EQ(doc.Paragraphs()[2].Text(), "Caf\xE9 na\xEFve {braces} back\\slash");
    EXPECT_EQ(doc.Paragraphs()[3].Text(), "last");
    EXPECT_EQ(doc.TextLength(), int(doc.Text().size()));
    // "Title" fills positions 0 to 4, so the first break is at 5.
    EXPECT_EQ(doc.Text().find('\r'), 5u);
}

TEST(RtfReader, ParagraphAlignmentFollowsTheAlignmentWords)
{
    const TRichTextDocument doc = Read(kSample);
    EXPECT_EQ(doc.Paragraphs()[0].Alignment, paCenter);
    EXPECT_EQ(doc.Paragraphs()[1].Alignment, paLeftJustify);  // \pard resets
    EXPECT_EQ(doc.Paragraphs()[2].Alignment, paRightJustify);
    // This paragraph has no \pard of its own: \qj alone must replace the right alignment still in
    // force from the one before.
    EXPECT_EQ(doc.Paragraphs()[3].Alignment, paJustify);
}

TEST(RtfReader, CharacterFormatsComeFromTheWordsAndTables)
{
    const TRichTextDocument doc = Read(kSample);
    const TRichRun& title = RunAt(doc, 0, 0);
    EXPECT_EQ(title.Format.FontName, "Arial");
    EXPECT_EQ(title.Format.HalfPoints, 28);

    struct Case {
        const char* text;
        TFontStyles style;
        TColor color;
    } cases[] = {
        {"bold", {fsBold}, clBlack},
        {"italic", {fsItalic}, clBlack},
        {"under", {fsUnderline}, clBlack},
        {"gone", {fsStrikeOut}, clBlack},
        {"red", {}, RGB(255, 0, 0)},
        {"navy", {}, RGB(0, 0, 128)},
        {" auto ", {}, clBlack},  // \cf0: the automatic colour, here the default
    };
    const auto& runs = doc.Paragraphs()[1].Runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Looks for the first run that contains the text, so the words in the table must not occur
        // in an earlier run. The spaces in " auto " are real text: of the two blanks after \cf0,
        // the first only ends the control word.
        auto it = std::find_if(runs.begin(), runs.end(), [&](const TRichRun& r) {
            return r.Text.find(c.text) != AnsiString::npos;
        });
        ASSERT_NE(it, runs.end());
        EXPECT_EQ(it->Format.Style, c.style);
        EXPECT_EQ(it->Format.Color, c.color);
        EXPECT_EQ(it->Format.FontName, "Times New Roman");
        EXPECT_EQ(it->Format.HalfPoints, 20);
    }
}

TEST(RtfReader, WordsAndSymbols)
{
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 a\\'41\\'e7}", "aA\xE7"},
        {"{\\rtf1 \\u8364?x}", "\x80x"},           // euro sign in Windows-1252
        {"{\\rtf1 \\uc2\\u1082\\'3f\\'3fz}", "?z"},  // no Windows-1252 form: "?"
        {"{\\rtf1 a\\tab b}", "a\tb"},
        {"{\\rtf1 x\\~y\\_z}", "x\xA0y-z"},
        {"{\\rtf1 \\lquote q\\rquote}", "\x91q\x92"},
        {"{\\rtf1 {\\*\\unknownword hidden}shown}", "shown"},
        {"{\\rtf1 {\\stylesheet{\\s0 Normal;}}body}", "body"},
        {"{\\rtf1 a\\bin3 {}}b}", "ab"},
        {"{\\rtf1 line1\r\nline2}", "line1line2"},  // raw line ends are not text
        {"{\\rtf1 \\fs-5 \\unknown123 txt}", "txt"},
        {"{\\rtf1 one}two", "one"},                  // nothing after the document's group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(Read(c.rtf).Text(), c.text);
    }
}

TEST(RtfReader, GroupsRestoreTheFormatAtTheirEnd)
{
    const TRichTextDocument doc = Read("{\\rtf1 a{\\b\\fs40 b}c\\plain d}");
    ASSERT_EQ(doc.Paragraphs().size(), 1u);
    const auto& runs = doc.Paragraphs()[0].Runs;
    ASSERT_EQ(runs.size(), 3u);  // a, b, cd (c and d share the default format)
    EXPECT_EQ(runs[0].Text, "a");
    EXPECT_EQ(runs[1].Text, "b");
    EXPECT_TRUE(runs[1].Format.Style.Contains(fsBold));
    EXPECT_EQ(runs[1].Format.HalfPoints, 40);
    EXPECT_EQ(runs[2].Text, "cd");
    // The whole format is compared, so the closing brace must have undone both the bold and the
    // size of 40.
    EXPECT_EQ(runs[2].Format, Defaults());
}

TEST(RtfReader, UnknownFontAndColourIndicesKeepTheDefaults)
{
    // There is no font table, and the colour table ends at index 1, so neither \f7 nor \cf9 finds
    // an entry. Each word is then passed over without touching the format.
    const TRichTextDocument doc = Read("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\f7\\cf9 x}");
    EXPECT_EQ(RunAt(doc, 0, 0).Format, Defaults());
}

TEST(RtfReader, EmptyParagraphsAreKeptAndATrailingBreakAddsNone)
{
    const TRichTextDocument doc = Read("{\\rtf1 a\\par\\par b\\par}");
    // Three \par make three paragraphs: a, an empty one, and b. The last \par ends b and does not
    // begin a fourth.
    ASSERT_EQ(doc.Paragraphs().size(), 3u);
    EXPECT_EQ(doc.Text(), "a\r\rb");
}

TEST(RtfReader, StartOfAnRtfDocumentIsRecognised)
{
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1 x}"));
    EXPECT_FALSE(LooksLikeRtf("rtf"));
    EXPECT_FALSE(LooksLikeRtf(""));
    // The test is made at the very first byte, so even a leading space makes it plain text.
    EXPECT_FALSE(LooksLikeRtf(" {\\rtf1}"));
}

TEST(RtfReader, DamagedDocumentsKeepWhatCouldBeRead)
{
    // Input that ends early keeps the text read so far, and a group's missing end is no error. The
    // closing brace of the outer group ends the document, so what follows is dropped. A bad \'
    // loses only the escape, and a \bin longer than the input uses up the rest. The 100000 nested
    // groups would exhaust the stack of a reader that calls itself for each. The length 15 counts
    // 7 bytes of opening and 8 of text, which keeps the zero byte inside and cuts off the final
    // brace.
    struct Case {
        std::string rtf;
        std::string text;
    } cases[] = {
        {"{\\rtf1 cut off {\\b in a group", "cut off in a group"},
        {"{\\rtf1 a}}}}}", "a"},
        {"{\\rtf1 }}}{ b", ""},
        {"{\\rtf1 end\\", "end"},
        {"{\\rtf1 x\\'", "x"},
        {"{\\rtf1 x\\'zz", "xzz"},
        {"{\\rtf1 \\fs999999999999999999 big}", "big"},
        {"{\\rtf1 \\bin99999999", ""},
        {"{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + "}", "deep"},
        {std::string("{\\rtf1 nul\0byte}", 15), std::string("nul\0byte", 8)},
    };
    for (const Case& c : cases) {
        // Shortened because one of the documents is over 200000 characters long.
        SCOPED_TRACE(c.rtf.substr(0, 40));
        const TRichTextDocument doc = Read(c.rtf);
        EXPECT_EQ(doc.Text(), c.text);
    }
}

TEST(RtfReader, FontSizeIsHeldWithinBounds)
{
    // The number is too large for an int, so it has to be limited while it is read and ends at the
    // upper bound, 3276. The document is a temporary, but it lives until the comparison is done,
    // so the reference from RunAt holds.
    EXPECT_EQ(RunAt(Read("{\\rtf1 \\fs999999999999999999 big}"), 0, 0).Format.HalfPoints, 3276);
    // A size of zero is not raised to the smallest size but replaced by the default.
    EXPECT_EQ(RunAt(Read("{\\rtf1 \\fs0 zero}"), 0, 0).Format.HalfPoints, 24);
}

// Random damage to a valid document: the reader must neither crash nor give a document
// whose positions disagree with its text.
TEST(RtfReader, SurvivesRandomlyDamagedDocuments)
{
    // The fixed seed draws the same numbers in every run, so a failure can be repeated.
    std::mt19937 rng(20261218);
    const std::string sample = kSample;
    // Chiefly characters that mean something to the reader, such as braces, backslashes, digits
    // and letters of control words, so that the damage hits the syntax more often than plain text.
    const std::string alphabet = "{}\\';*0123456789-abfilpqrsuxz \r\n\x80\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string s = sample;
        const int edits = 1 + int(rng() % 8);
        // An erase or a resize to 0 can empty the string, and the remainder by its size would then
        // divide by zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 5) {
            case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
            case 1: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 2: s.erase(at, 1 + rng() % 10); break;
            case 3: s.insert(at, s.substr(rng() % s.size(), rng() % 30)); break;
            case 4: s.resize(at); break;
            }
        }
        SCOPED_TRACE(s);
        const TRichTextDocument doc = Read(s);
        ASSERT_EQ(doc.TextLength(), int(doc.Text().size()));
        for (const TRichParagraph& p : doc.Paragraphs())
            for (const TRichRun& r : p.Runs) {
                // Holds for every document, however damaged its source: no run is empty and no
                // size is zero or negative.
                ASSERT_FALSE(r.Text.empty());
                ASSERT_GT(r.Format.HalfPoints, 0);
            }
    }
}
