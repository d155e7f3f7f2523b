#pragma once
// Number formatting that never looks at the user's locale.
#include "ansistring.h"

// Fixed notation with exactly `decimals` digits after '.', rounded half to even on the
// decimal value ("%.*f" in the C locale).
AnsiString FormatFixed(long double v, int decimals);
// Like FormatFixed, then trailing zeros and a trailing '.' dropped ("0.5", "12", "-3.25").
AnsiString FormatTrimmed(long double v, int maxDecimals);
