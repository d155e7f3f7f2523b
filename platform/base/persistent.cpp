#include "persistent.h"

void TPersistent::Assign(const TPersistent* source)
{
    AssignError(source);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const AnsiString from = source ? source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}
