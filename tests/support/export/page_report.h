/*
 * Builds a complete data-driven report in its constructor and leaves it already prepared, so a
 * caller can take it from Report() at once. Each given text becomes one record of the data set,
 * which the detail band and its data-bound text print in turn. The objects have no owner component
 * and are linked by raw pointers, so this class owns them and fixes the order in which they go.
 */
#pragma once
// A small report whose pages the page-image writers draw: one page per record, each with
// the record's text and a black square at 10 mm from the paper's corner.
#include "report/band.h"
#include "report/dataset.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"

#include <memory>
#include <string>
#include <vector>

class TPageReport {
public:
    explicit TPageReport(const std::vector<std::string>& pageTexts)
    {
        data = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Nome"});
        for (const auto& t : pageTexts)
            data->AppendRecord({t});
        report = std::make_unique<TRlReport>(nullptr);
        report->SetDataSet(data.get());
        report->SetReportTitle("Fichas");
        band = std::make_unique<TRlBand>(nullptr);
        band->SetBandType(rbDetail);
        band->SetHeight(400);
        // At a height of 400 several bands could share a page; the forced break keeps one record
        // to a page.
        band->SetForceNewPage(true);
        band->SetParent(report.get());
        square = std::make_unique<TRlShape>(nullptr);
        square->SetParent(band.get());
        square->SetBounds(0, 0, 100, 100);  // paper (100, 100) to (200, 200): pixels 38..76
        square->Brush().SetColor(clBlack);
        text = std::make_unique<TRlDBText>(nullptr);
        text->SetParent(band.get());
        text->SetBounds(200, 0, 1500, 100);
        text->SetDataField("Nome");
        text->Font().SetName("Arial");
        text->Font().SetSize(20);
        report->Prepare();
    }
    ~TPageReport()
    {
        // Children go before the parents they were attached to; data is left to member
        // destruction, so it outlives the report that holds its pointer.
        text.reset();
        square.reset();
        band.reset();
        report.reset();
    }

    TRlCustomReport& Report() { return *report; }

    std::unique_ptr<TRlMemoryDataSet> data;
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TRlBand> band;
    std::unique_ptr<TRlShape> square;
    std::unique_ptr<TRlDBText> text;
};
