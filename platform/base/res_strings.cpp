/*
 * Keeps the id-to-text table in a function-local static, built on first use, so registrations
 * during static initialisation find it ready; unknown ids read as empty.
 */
#include "res_strings.h"

#include <map>

namespace {

std::map<int, AnsiString>& ResStrings()
{
    static std::map<int, AnsiString> table = {
        {65079, "Relato"},
        {65080, "First"},
        {65081, "Previous"},
        {65082, "Next"},
        {65083, "Last"},
    };
    return table;
}

} // namespace

AnsiString LoadResString(int id)
{
    auto it = ResStrings().find(id);
    return it == ResStrings().end() ? AnsiString() : it->second;
}

void RegisterResString(int id, const AnsiString& text)
{
    ResStrings()[id] = text;
}
