#pragma once
// The sample report the tools and tests export: every kind of band and printable the
// writers meet, with texts that need escaping in every format.
#include "graphics/colors.h"
#include "report/dataset.h"
#include "report/report.h"

#include <memory>
#include <string>

// The sample's records, made as they are read: Codigo "P1001"..., Nome, and Foto, a small
// bitmap file of its own colour per record. Holding 10,000 pictures' bytes would take
// more memory than the pages made from them.
class TSampleDataSet : public IRlDataSet {
public:
    explicit TSampleDataSet(int records) : records_(records) {}
    void First() override { SetRecord(1); }
    void Next() override { SetRecord(record_ + 1); }
    bool Eof() const override { return record_ > records_; }
    bool HasField(const AnsiString& name) const override;
    AnsiString FieldText(const AnsiString& name) const override;
    std::string FieldBytes(const AnsiString& name) const override { return FieldText(name); }

private:
    void SetRecord(int record);
    int records_;
    int record_ = 1;
    mutable std::string photo_;  // the current record's, once asked for
};

// The picture of record `seed`, as a BMP file image: a blue square with a yellow disc.
std::string SamplePictureBytes(int seed);
// The same picture on any background, drawn afresh.
std::string DrawnSamplePictureBytes(TColor background);

struct TSampleReport {
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TSampleDataSet> data;
};

// `records` detail records (one detail band each).
TSampleReport BuildSampleReport(int records);
