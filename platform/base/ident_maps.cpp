/*
 * Keeps named tables of identifier and integer pairs and translates both ways. Registration fills
 * tables held in one function-local static, and the two lookups scan them in registration order.
 * Map and identifier names match without regard to case.
 */
#include "ident_maps.h"

#include <map>

namespace {

// Built on the first call, so a registration made during another file's static initialisation
// finds it ready.
std::map<AnsiString, std::vector<std::pair<AnsiString, long long>>>& IdentMaps()
{
    static std::map<AnsiString, std::vector<std::pair<AnsiString, long long>>> maps;
    return maps;
}

} // namespace

void RegisterIdentMap(const AnsiString& map, const std::vector<std::pair<AnsiString, long long>>& idents)
{
    auto& m = IdentMaps()[AnsiUpperCase(map)];
    for (const auto& entry : idents) {
        // A repeated name takes the new value but keeps its place, even when the repeat is within
        // idents itself.
        bool replaced = false;
        for (auto& old : m)
            if (AnsiSameText(old.first, entry.first)) {
                old.second = entry.second;
                replaced = true;
            }
        if (!replaced)
            m.push_back(entry);
    }
}

bool IdentToInt(const AnsiString& map, std::string_view ident, long long& value)
{
    auto it = IdentMaps().find(AnsiUpperCase(map));
    if (it == IdentMaps().end())
        return false;
    for (const auto& entry : it->second)
        if (AnsiSameText(entry.first, ident)) {
            value = entry.second;
            return true;
        }
    return false;
}

// Where two names share a value, the one registered first is returned.
bool IntToIdent(const AnsiString& map, long long value, AnsiString& ident)
{
    auto it = IdentMaps().find(AnsiUpperCase(map));
    if (it == IdentMaps().end())
        return false;
    for (const auto& entry : it->second)
        if (entry.second == value) {
            ident = entry.first;
            return true;
        }
    return false;
}
