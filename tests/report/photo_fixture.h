#pragma once
// Photos as the catalogue holds them, for the page-store tests.
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"

#include <string>

// A photo as the catalogue's are drawn: a plain background, a box and an ellipse.
inline TBitmap DrawnPhoto(int w, int h)
{
    TBitmap bitmap(w, h, pf24bit);
    TCanvas& c = bitmap.Canvas();
    c.Brush().SetColor(RGB(245, 242, 235));
    c.FillRect(Rect(0, 0, w, h));
    c.Brush().SetColor(RGB(120, 90, 60));
    c.Rectangle(w / 3, h / 5, w * 2 / 3, h * 4 / 5);
    c.Ellipse(w / 10, h * 2 / 3, w * 9 / 10, h - 4);
    return bitmap;
}

// The bitmap's Windows bitmap file.
inline std::string BmpBytes(const TBitmap& bitmap)
{
    TMemoryStream out;
    bitmap.SaveToStream(out);
    return std::string(out.View());
}

// The bitmap as a JPEG file.
inline std::string JpegBytes(const TBitmap& bitmap, int quality)
{
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    jpeg.Assign(&bitmap);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return std::string(out.View());
}
