#include "rlexport/csv_filter.h"

#include "base/errors.h"

char CSVSeparator = ',';

namespace {

constexpr char kQuote = '"';
constexpr std::string_view kCrLf = "\r\n";

[[maybe_unused]] const bool kRegistered = [] {
    RegisterComponentClass<TRlCSVFilter>("TRlCSVFilter");
    return true;
}();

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
    if (GridRowCount == 0)
        return;
    const std::string_view separator(&CSVSeparator, 1);
    for (int row = 1; row <= GridRowCount; ++row)
        for (int column = 1; column <= GridColumnCount; ++column) {
            TFont* font = nullptr;
            AnsiString text;
            FindCell(column, row, font, text);
            WriteString(CsvCell(text));
            WriteString(column == GridColumnCount ? kCrLf : separator);
        }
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
             if (v.size() != 1)
                 throw EConvertError("Invalid property value");
             c.SetSeparator(v[0]);
         })
        .AlwaysStored();
}
