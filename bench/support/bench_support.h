#pragma once
// What several benchmarks report beside their speed.
#include <sys/resource.h>

// The process's peak resident memory so far, in megabytes.
inline double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}
