#pragma once
// Drawing helpers shared by the report's controls: 0.1 mm rectangles to device pixels,
// background fills and frame sides.
#include "graphics/colors.h"
#include "graphics/types.h"
#include "report/printables.h"

class TCanvas;
class TRlFrame;
class TRlPrinter;

TRect PixelRect(const TRlPrinter& printer, const TRlBounds& r);
void PaintFill(TCanvas& canvas, const TRlPrinter& printer, const TRlBounds& r, TColor color);
void PaintFrame(TCanvas& canvas, const TRlPrinter& printer, const TRlFrame& frame, const TRlBounds& r);
