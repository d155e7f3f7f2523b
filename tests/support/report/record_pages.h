#pragma once
// A report of one record a page: its detail band prints "Registro n" 10 mm inside the
// margins, from a memory data set, without a progress window.
#include "report/band.h"
#include "report/printables.h"
#include "report/report.h"
#include "report/rl_dataset.h"

#include <memory>
#include <string>
#include <vector>

struct TRecordPages {
    explicit TRecordPages(int records)
    {
        report = std::make_unique<TRlReport>();
        report->SetShowProgress(false);
        data = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Nome"});
        for (int i = 1; i <= records; ++i)
            data->AppendRecord({"Registro " + std::to_string(i)});
        auto* band = new TRlBand(report.get());
        band->SetParent(report.get());
        band->SetBandType(rbDetail);
        band->SetHeightMM(50);
        band->SetForceNewPage(true);
        auto* text = new TRlDBText(report.get());
        text->SetParent(band);
        text->SetDataSet(data.get());
        text->SetDataField("Nome");
        text->SetBoundsMM(10, 10, 80, 6);
        report->SetDataSet(data.get());
    }
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TRlMemoryDataSet> data;
};
