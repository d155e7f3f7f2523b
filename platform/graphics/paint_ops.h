#pragma once
// Internal to the graphics library: the drawing primitives that a painter canvas uses and
// metafile playback repeats, so a recorded page paints exactly like a directly drawn one.
#include "graphics/metafile.h"

#include <QFont>

class QPainter;

QFont QFontFor(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch);
QFont QFontOf(const TMetaFont& font);

void PaintFillRect(QPainter& p, const TRect& r, const TMetaBrush& brush);
void PaintRectangle(QPainter& p, const TRect& r, const TMetaPen& pen, const TMetaBrush& brush);
void PaintEllipse(QPainter& p, const TRect& r, const TMetaPen& pen, const TMetaBrush& brush);
void PaintLine(QPainter& p, TPoint from, TPoint to, const TMetaPen& pen);
void PaintText(QPainter& p, const TMetaText& text);
void PaintPicture(QPainter& p, const TMetaPicture& picture);
void PaintRecord(QPainter& p, const TMetaRecord& record);
// A rectangle that holds everything the record paints (generous for text, unmeasured), so
// playback can pass over what lies outside the part being drawn.
QRectF PlaybackBounds(const TMetaRecord& record);

// Advance of each character in pixels, so that their running sums give the measured
// positions (kerning included); sums to TextExtent's width.
std::vector<int> CharacterAdvances(const TMetaFont& font, const AnsiString& text);
