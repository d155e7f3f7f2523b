#pragma once
// The sample report the tools and tests export: every kind of band and printable the
// writers meet, with texts that need escaping in every format.
#include "report/dataset.h"
#include "report/report.h"

#include <memory>

struct TSampleReport {
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TRlMemoryDataSet> data;
};

// `records` detail records (one detail band each).
TSampleReport BuildSampleReport(int records);
