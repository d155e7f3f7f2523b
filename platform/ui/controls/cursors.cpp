/*
 * Pairs cursor names with their numbers and turns those numbers into Qt shapes. The name table
 * goes into a shared identifier map, while CursorShape is a plain lookup that keeps no state, so a
 * new cursor needs an entry in both.
 */
#include "ui/controls/cursors.h"

#include "base/ident_maps.h"

void RegisterCursorIdents()
{
    RegisterIdentMap(kCursorIdents, {
        {"crDefault", crDefault}, {"crNone", crNone}, {"crArrow", crArrow}, {"crCross", crCross},
        {"crIBeam", crIBeam}, {"crSizeAll", crSizeAll}, {"crSizeNESW", crSizeNESW},
        {"crSizeNS", crSizeNS}, {"crSizeNWSE", crSizeNWSE}, {"crSizeWE", crSizeWE},
        {"crUpArrow", crUpArrow}, {"crHourGlass", crHourGlass}, {"crNo", crNo},
        {"crAppStart", crAppStart}, {"crHelp", crHelp}, {"crHandPoint", crHandPoint},
    });
}

Qt::CursorShape CursorShape(int cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // Qt names the diagonals after slashes: BDiag runs like "/", FDiag like "\".
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    // crDefault, crArrow and numbers outside the enum, such as 5, all get the arrow.
    default: return Qt::ArrowCursor;
    }
}
