#pragma once
// Identifier maps for IdentInt properties ("TColor": clBlack, clWhite, ...). The graphics
// module registers the colour names; later registrations add to a map.
#include "ansistring.h"

#include <string_view>
#include <utility>
#include <vector>

constexpr const char* kColourIdents = "TColor";
void RegisterIdentMap(const AnsiString& map, const std::vector<std::pair<AnsiString, long long>>& idents);
bool IdentToInt(const AnsiString& map, std::string_view ident, long long& value);
bool IntToIdent(const AnsiString& map, long long value, AnsiString& ident);
