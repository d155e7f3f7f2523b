/*
 * Gives graphics file access, drawing and change notification on top of the virtual stream
 * methods.
 */
#include "graphics/graphic.h"

#include "graphics/canvas.h"

void TGraphic::SaveToFile(const FilePath& fileName) const
{
    // Saved to memory first, so an exception in SaveToStream leaves an existing file untouched.
    TMemoryStream data;
    SaveToStream(data);
    data.SaveToFile(fileName);
}

void TGraphic::LoadFromFile(const FilePath& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TGraphic::Draw(TCanvas& canvas, const TRect& dest) const
{
    canvas.StretchDraw(dest, *this);
}

void TGraphic::Changed()
{
    OnChange(this);
}
