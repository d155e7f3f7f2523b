#pragma once
// Cursor identifiers as form descriptions spell them, and their Qt shapes.
#include <Qt>

enum TCursor : int {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeAll = -22,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
};

constexpr const char* kCursorIdents = "TCursor";
// Teaches the form reader the cursor names ("crHandPoint").
void RegisterCursorIdents();
Qt::CursorShape CursorShape(int cursor);
