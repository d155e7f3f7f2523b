/*
 * Checks what a TPicture holds after taking in graphics from files, streams, raw bytes and other
 * objects. The valid images come from one small bitmap, used as it is or encoded through a
 * TJPEGImage, and are compared by class, size, pixels or saved bytes once loaded. Where a failed
 * load must keep the old picture, a graphic is set first so that its loss would show. Files on
 * disk go into a temporary directory, removed when its test ends.
 */
#include "graphics/bitmap.h"
#include "graphics/jpeg.h"
#include "graphics/metafile.h"
#include "graphics/picture.h"

#include "base/errors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Width and height differ, so swapped dimensions would fail the size checks. Pixel (1, 1) stays
// white, which the sharing test relies on.
TBitmap Small()
{
    TBitmap b(6, 4);
    b.SetPixel(0, 0, clRed);
    return b;
}

AnsiString PathIn(const QTemporaryDir& dir, const char* name)
{
    return QStringToAnsi(dir.filePath(name));
}

}  // namespace

TEST(Picture, LoadsFilesByExtension)
{
    QTemporaryDir dir;
    Small().SaveToFile(PathIn(dir, "a.bmp"));
    TJPEGImage jpeg;
    TBitmap s = Small();
    jpeg.Assign(&s);
    jpeg.SaveToFile(PathIn(dir, "b.JPG"));
    jpeg.SaveToFile(PathIn(dir, "c.jpeg"));
    // The upper-case JPG shows that extensions match whatever their case, and jpeg that both
    // spellings choose the same class.
    struct Case {
        const char* File;
        const char* Class;
    } cases[] = {{"a.bmp", "TBitmap"}, {"b.JPG", "TJPEGImage"}, {"c.jpeg", "TJPEGImage"}};
    for (const auto& c : cases) {
        TPicture p;
        p.LoadFromFile(PathIn(dir, c.File));
        ASSERT_NE(p.Graphic(), nullptr);
        EXPECT_EQ(p.Graphic()->ClassName(), c.Class);
        EXPECT_EQ(p.Width(), 6);
        EXPECT_EQ(p.Height(), 4);
    }
}

TEST(Picture, FailedLoadKeepsThePreviousPicture)
{
    QTemporaryDir dir;
    TPicture p;
    TBitmap small = Small();
    p.SetGraphic(&small);
    // The message adds the dot itself even when the name has no extension, hence (.) for "photo".
    struct Case {
        const char* File;
        const char* Contents;
        const char* Message;
    } cases[] = {
        {"photo.gif", "GIF89a", "Unknown picture file extension (.gif)"},
        {"photo", "", "Unknown picture file extension (.)"},
        {"broken.bmp", "BM\x10\x00", "Bitmap image is not valid"},
    };
    for (const auto& c : cases) {
        TMemoryStream s;
        s.WriteString(c.Contents);
        s.SaveToFile(PathIn(dir, c.File));
        try {
            p.LoadFromFile(PathIn(dir, c.File));
            ADD_FAILURE() << c.File;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // Width 6 comes from the bitmap set before the loop; the same p goes through every case,
        // so no failure may clear it.
        EXPECT_EQ(p.Width(), 6);
    }
    // A file that cannot be opened raises a different exception from one with bad contents, so it
    // is checked outside the loop.
    EXPECT_THROW(p.LoadFromFile(PathIn(dir, "missing.bmp")), EFOpenError);
}

TEST(Picture, StreamsAreRecognisedByTheirFirstBytes)
{
    TBitmap s = Small();
    TJPEGImage jpeg;
    jpeg.Assign(&s);
    for (const TGraphic* g : std::initializer_list<const TGraphic*>{&s, &jpeg}) {
        TMemoryStream m;
        g->SaveToStream(m);
        // Saving leaves the position after the last byte written, so without the rewind the load
        // would find nothing to read.
        m.SetPosition(0);
        TPicture p;
        p.LoadFromStream(m);
        EXPECT_EQ(p.Graphic()->ClassName(), g->ClassName());
    }
    TMemoryStream junk;
    junk.WriteString("hello");
    junk.SetPosition(0);
    TPicture p;
    EXPECT_THROW(p.LoadFromStream(junk), EInvalidGraphic);
}

TEST(Picture, BytesInMemoryReadAsTheSameFileInAStream)
{
    // Every file a data field can hold, good or damaged: read from its bytes, the picture
    // is what the stream gives, or the same error and the old picture stays.
    TBitmap card = Small();
    card.SetPixelFormat(pf8bit);
    TJPEGImage jpeg;
    TBitmap s = Small();
    jpeg.Assign(&s);
    auto fileOf = [](const TGraphic& g) {
        TMemoryStream m;
        g.SaveToStream(m);
        return std::string(m.View());
    };
    const std::string bmp = fileOf(card);
    const std::string jpg = fileOf(jpeg);
    // Besides the two whole files: no bytes at all, one letter of the bitmap signature, the
    // signature alone, a bitmap short of its last three bytes, half a JPEG, and plain text.
    const std::vector<std::string> files = {bmp, jpg, "", "B", "BM", bmp.substr(0, bmp.size() - 3),
                                            jpg.substr(0, jpg.size() / 2), "hello"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file.size());
        TPicture fromStream;
        TPicture fromBytes;
        fromStream.SetGraphic(&s);
        fromBytes.SetGraphic(&s);
        // Stays "none" when nothing is thrown, so one path failing while the other succeeds shows
        // as a mismatch.
        AnsiString streamError = "none";
        AnsiString bytesError = "none";
        try {
            TMemoryStream m;
            m.WriteBuffer(file.data(), std::int64_t(file.size()));
            m.SetPosition(0);
            fromStream.LoadFromStream(m);
        } catch (const EInvalidGraphic& e) {
            streamError = e.Message();
        }
        try {
            fromBytes.LoadFromBytes(file);
        } catch (const EInvalidGraphic& e) {
            bytesError = e.Message();
        }
        EXPECT_EQ(bytesError, streamError);
        ASSERT_NE(fromBytes.Graphic(), nullptr);
        EXPECT_EQ(fromBytes.Graphic()->ClassName(), fromStream.Graphic()->ClassName());
        EXPECT_EQ(fromBytes.Graphic()->ToImage(), fromStream.Graphic()->ToImage());
        EXPECT_EQ(fileOf(*fromBytes.Graphic()), fileOf(*fromStream.Graphic()));
    }
}

TEST(Picture, SharedGraphicIsNotChangedByLaterEdits)
{
    TPicture p;
    TBitmap small = Small();
    p.SetGraphic(&small);
    // Taken before the edit, this pointer must keep the old white pixel while Bitmap() shows the
    // blue one. The cast below is valid because the graphic set above is a TBitmap.
    std::shared_ptr<const TGraphic> shared = p.SharedGraphic();
    p.Bitmap().SetPixel(1, 1, clBlue);
    EXPECT_EQ(static_cast<const TBitmap&>(*shared).Pixel(1, 1), clWhite);
    EXPECT_EQ(p.Bitmap().Pixel(1, 1), clBlue);
}

TEST(Picture, AssignCopiesPicturesAndGraphicsAndClearsOnNil)
{
    TPicture a;
    TBitmap small = Small();
    a.SetGraphic(&small);
    TPicture b;
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 6);
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
    TMetafile mf;
    mf.SetSize(30, 20);
    b.Assign(&mf);
    EXPECT_EQ(b.Graphic()->ClassName(), "TMetafile");
    // Bitmap() of a non-bitmap replaces it by an empty bitmap, as the class library does.
    EXPECT_TRUE(b.Bitmap().Empty());
}

TEST(Picture, BitmapAssignedFromJpegIs24Bit)
{
    TBitmap s = Small();
    TJPEGImage jpeg;
    jpeg.Assign(&s);
    TBitmap b;
    b.Assign(&jpeg);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.Width(), 6);
}
