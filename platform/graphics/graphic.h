#pragma once
// The abstract picture of the class library: something with a size that paints itself
// into a rectangle and reads and writes its own file format.
#include "base/ansistring.h"
#include "base/object.h"
#include "base/persistent.h"
#include "base/streams.h"
#include "graphics/types.h"

#include <memory>

class QImage;
class QPainter;
class TCanvas;

class TGraphic : public TPersistent {
public:
    AnsiString ClassName() const override { return "TGraphic"; }

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;

    // Paints the whole graphic scaled into `dest`.
    virtual void Paint(QPainter& painter, const TRect& dest) const = 0;
    // The pixels at the graphic's own size (metafiles are rendered on white).
    virtual QImage ToImage() const = 0;

    virtual void SaveToStream(TStream& stream) const = 0;
    // Reads the rest of the stream; EInvalidGraphic when the data is damaged.
    virtual void LoadFromStream(TStream& stream) = 0;
    void SaveToFile(const FilePath& fileName) const;
    void LoadFromFile(const FilePath& fileName);

    // A copy sharing whatever pixel data it can.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    // Draws through the canvas, so recording canvases record it.
    void Draw(TCanvas& canvas, const TRect& dest) const;

    TNotifyEvent OnChange;

protected:
    void Changed();
};
