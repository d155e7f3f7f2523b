/*
 * Turns the loose text lines of a page into a grid and looks after the output file behind it.
 * BeginExport opens the file and then the list, PlaceText copies lines into the list, and
 * ClosePage ranks both axes, lets WritePage read the result and empties the list. Outside a pass
 * the list and the stream are null, and the code that uses them checks for that.
 */
#include "rlexport/abstract_filter.h"

#include "rlexport/positions.h"

namespace {

// Ranks one axis of the page's lines and replaces each coordinate by its ordinal;
// returns the highest ordinal.
template <typename Axis>
int RankAxis(TTextEntryList& items, Axis axis)
{
    // Every coordinate has to be collected before numbering, since an ordinal depends on the whole
    // set. The second loop overwrites the coordinates in place, so another run over the same
    // entries would rank ordinals instead of positions.
    TRlPositions positions;
    positions.BeginCollect();
    for (const auto& item : items)
        positions.AddPosition(axis(*item));
    positions.NumberPositions();
    int count = 0;
    for (const auto& item : items) {
        long double& v = axis(*item);
        v = positions.OrdinalOf(v);
        if (v > count)
            count = int(v);
    }
    return count;
}

}  // namespace

AnsiString TRlAbstractExportFilter::GetLongDescription()
{
    return "";
}

AnsiString TRlAbstractExportFilter::GetFileExtension()
{
    return "";
}

AnsiString TRlAbstractExportFilter::GetDisplayName()
{
    return "RlAbstract";
}

void TRlAbstractExportFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    // Comes before the list is made: if creating the file throws, there is no list and PlaceText
    // ignores lines.
    CreateOutput(OutputFileName);
    PageItems = std::make_unique<TTextEntryList>();
    TRlExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
}

void TRlAbstractExportFilter::ClosePage()
{
    ProcessPage();
    ClearEntries();
    TRlExportFilter::ClosePage();
}

void TRlAbstractExportFilter::EndExport()
{
    // Lines of a page that was never closed (a cancelled pass) are dropped unwritten.
    ClearEntries();
    PageItems.reset();
    CloseOutput();
    TRlExportFilter::EndExport();
}

void TRlAbstractExportFilter::OpenPage()
{
    // Also discards lines placed since the last ClosePage, which would otherwise be ranked with
    // the new page.
    ClearEntries();
    TRlExportFilter::OpenPage();
}

void TRlAbstractExportFilter::PlaceText(long double X, long double Y, TFont* Font, TColor,
                                        TAlignment Alignment, const AnsiString& Text)
{
    if (!PageItems)
        return;
    auto item = std::make_unique<TTextEntry>();
    item->Text = Text;
    item->X = X;
    item->Y = Y;
    item->Alignment = Alignment;
    // A copy, so later changes to the caller's font do not reach entries waiting for ClosePage.
    // With a null Font the entry keeps a default one, so FindCell has a font to return.
    item->Font = std::make_unique<TFont>();
    if (Font)
        item->Font->Assign(Font);
    PageItems->push_back(std::move(item));
}

void TRlAbstractExportFilter::CreateOutput(const FilePath& FileName)
{
    OutputStream = std::make_unique<TReplacingFileStream>(FileName);
}

void TRlAbstractExportFilter::CloseOutput()
{
    // A pass the user cancelled keeps the old file.
    if (OutputStream && !PassCancelled())
        OutputStream->Commit();
    OutputStream.reset();
}

void TRlAbstractExportFilter::ProcessPage()
{
    AssignColumns();
    AssignRows();
    WritePage();
}

void TRlAbstractExportFilter::WritePage() {}

void TRlAbstractExportFilter::WriteString(std::string_view S)
{
    if (OutputStream)
        OutputStream->WriteString(S);
}

void TRlAbstractExportFilter::WriteLine(std::string_view S)
{
    WriteString(S);
    WriteString(kCrLf);
}

void TRlAbstractExportFilter::ClearEntries()
{
    if (PageItems)
        PageItems->clear();
}

void TRlAbstractExportFilter::AssignColumns()
{
    GridColumnCount = PageItems ? RankAxis(*PageItems, [](TTextEntry& e) -> long double& { return e.X; }) : 0;
}

void TRlAbstractExportFilter::AssignRows()
{
    GridRowCount = PageItems ? RankAxis(*PageItems, [](TTextEntry& e) -> long double& { return e.Y; }) : 0;
}

bool TRlAbstractExportFilter::FindCell(long double Column, long double Row, TFont*& Font,
                                       AnsiString& Text) const
{
    Text.clear();
    if (!PageItems)
        return false;
    // Exact comparison works because ranking has replaced the coordinates with ordinals; before
    // that, Column and Row would be compared with raw positions.
    for (const auto& item : *PageItems)
        if (item->X == Column && item->Y == Row) {
            Text = item->Text;
            Font = item->Font.get();
            return true;
        }
    return false;
}
