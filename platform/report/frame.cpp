/*
 * Copies a frame's settings; a source that is no frame, null included, goes to AssignError.
 */
#include "report/frame.h"

void TRlFrame::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TRlFrame*>(source);
    if (!other)
        AssignError(source);
    if (other != this)
        *this = *other;
}
