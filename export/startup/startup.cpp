/*
 * Gathers the separate registration calls into one entry point, which has to run before a report
 * form naming these classes is loaded.
 */
#include "startup/startup.h"

#include "graphics/colors.h"
#include "report/report.h"
#include "rlexport/csv_filter.h"
#include "rlexport/text_filter.h"
#include "xpctrls/xpctrls.h"
#include "xpexport/filters_component.h"

void RegisterFormClasses()
{
    RegisterColourIdents();
    RegisterReportClasses();
    RegisterXpFiltersClass();
    RegisterXpControlClasses();
    RegisterTextFilterClass();
    RegisterCSVFilterClass();
}
