#include "graphics/graphic.h"

#include "graphics/canvas.h"

void TGraphic::SaveToFile(const AnsiString& fileName) const
{
    TMemoryStream data;
    SaveToStream(data);
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(data.Memory(), data.Size());
}

void TGraphic::LoadFromFile(const AnsiString& fileName)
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
