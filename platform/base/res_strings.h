#pragma once
// Localisable string resources. Base registers the report pack's texts: 65079 "Relato",
// 65080 "First", 65081 "Previous", 65082 "Next", 65083 "Last".
#include "ansistring.h"

AnsiString LoadResString(int id);
// Adds or replaces a resource text (a module's own, or a translation).
void RegisterResString(int id, const AnsiString& text);
