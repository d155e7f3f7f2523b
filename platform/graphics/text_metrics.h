#pragma once
// Internal to the graphics library: text measured through Qt, kept per font face and text.
// Qt shapes a string on every call; a report measures the same few strings on every page,
// and line breaking the same prefixes again and again. The values kept are Qt's own, and
// sums of them only where they are known to add up to Qt's figure, so every extent is
// exactly what a fresh measurement gives.
#include "base/ansistring.h"
#include "graphics/font.h"

#include <vector>

// Advance width of the text, in pixels.
int MeasuredAdvance(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch,
                    const AnsiString& text);
// The font's line height, in pixels.
int MeasuredLineHeight(const AnsiString& name, int height, TFontStyles style, TFontPitch pitch);
// The advance of each character, so that their running sums are the measured widths of
// the text's prefixes (kerning included).
std::vector<int> MeasuredCharacterAdvances(const AnsiString& name, int height, TFontStyles style,
                                           TFontPitch pitch, const AnsiString& text);
// Forgets every kept measurement (the font substitutions changed).
void ForgetTextMeasurements();
