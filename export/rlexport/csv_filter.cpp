/*
 * Writes each ranked page as a full rectangle of quoted cells and offers that writer through a
 * component. WritePage indexes the page's entries by cell, builds all rows in one string and
 * passes it on in a single write. The separator is a global read while a page is being built, so a
 * change made through one component applies to pages written afterwards by any export.
 */
#include "rlexport/csv_filter.h"

#include "base/errors.h"

#include <cstdint>
#include <unordered_map>

char CSVSeparator = ',';

namespace {

constexpr char kQuote = '"';

std::int64_t CellKey(int column, int row)
{
    // The column fills the high 32 bits and the row the low ones; the unsigned cast stops a
    // negative row from spilling into the column. Column 2, row 3 gives 8589934595.
    return (std::int64_t(column) << 32) | std::uint32_t(row);
}

}  // namespace

AnsiString CsvCell(std::string_view text)
{
    AnsiString cell;
    cell.reserve(text.size() + 2);
    cell += kQuote;
    for (char c : text) {
        if (c == kQuote)
            cell += kQuote;
        cell += c;
    }
    cell += kQuote;
    return cell;
}

AnsiString TRlCommaSeparatedFilter::GetLongDescription()
{
    return "Comma separated text file";
}

AnsiString TRlCommaSeparatedFilter::GetFileExtension()
{
    return "CSV";
}

AnsiString TRlCommaSeparatedFilter::GetDisplayName()
{
    return "Comma Separated";
}

void TRlCommaSeparatedFilter::WritePage()
{
    if (GridRowCount == 0 || !PageItems)
        return;
    // The first line of each cell, as FindCell would find it, without a search per cell.
    std::unordered_map<std::int64_t, const TTextEntry*> cells;
    // An existing key is left alone, so the earliest line in a cell wins and later ones are not
    // written.
    for (const auto& item : *PageItems)
        if (item->X >= 1 && item->Y >= 1)
            cells.try_emplace(CellKey(int(item->X), int(item->Y)), item.get());
    AnsiString page;
    for (int row = 1; row <= GridRowCount; ++row)
        for (int column = 1; column <= GridColumnCount; ++column) {
            auto cell = cells.find(CellKey(column, row));
            // A cell without a line is still written, as two quotes, which keeps the number of
            // fields equal in each row of the page.
            page += CsvCell(cell == cells.end() ? std::string_view() : std::string_view(cell->second->Text));
            if (column == GridColumnCount)
                page += kCrLf;
            else
                page += CSVSeparator;
        }
    WriteString(page);
}

TRlCSVFilter::TRlCSVFilter(TComponent* owner) : TComponent(owner)
{
    RegisterFilter(FilterClassOf<TRlCommaSeparatedFilter>());
    SetSeparator(',');
}

TRlCSVFilter::~TRlCSVFilter()
{
    UnregisterFilter(FilterClassOf<TRlCommaSeparatedFilter>());
}

void TRlCSVFilter::DefineProperties(TPublisher<TRlCSVFilter>& p)
{
    // A character: a form stores it as a one-character string, always.
    p.Text(
         "Separator", [](const TRlCSVFilter& c) { return AnsiString(1, c.Separator()); },
         [](TRlCSVFilter& c, AnsiString v) {
             // Checked first, so an empty or longer value throws and leaves the separator
             // unchanged.
             if (v.size() != 1)
                 throw EConvertError("Invalid property value");
             c.SetSeparator(v[0]);
         })
        .AlwaysStored();
}

void RegisterCSVFilterClass()
{
    RegisterComponentClass<TRlCSVFilter>("TRlCSVFilter");
}
