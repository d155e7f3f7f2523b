/*
 * Finds fields by a linear, case-blind search; the pointer from Find is good only until Fields
 * changes.
 */
#include "data/tabledef.h"

#include "base/ansistring.h"

const TFieldDef* TTableDef::Find(const std::string& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &Fields[std::size_t(i)];
}

int TTableDef::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (AnsiSameText(Fields[i].Name, name))
            return int(i);
    return -1;
}
