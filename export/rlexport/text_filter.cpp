/*
 * Lays each page's text out on a character grid and writes it through a buffered file that
 * replaces the target only when it is closed. BeginExport opens the file and derives cell size and
 * row count from the font, and both hold for the whole pass. OpenPage blanks the rows, PlaceText
 * writes into them, and ClosePage sends the filled ones to the file. EndExport commits the file or
 * drops it.
 */
#include "rlexport/text_filter.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/rounding.h"
#include "graphics/font.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// A character cell is as high as the font's size: points to 0.1 mm.
constexpr long double kTenthsPerPoint = 254.0L / 72.0L;
// Columns run this much denser than the cell's width.
constexpr long double kColumnsPerCell = 1.7L;
constexpr long double kMaxColumn = 1e6L;

[[noreturn]] void RaiseIoError(int code, const AnsiString& detail)
{
    throw EInOutError(code, detail);
}

}  // namespace

AnsiString RepeatChar(char Ch, int Count)
{
    return Count > 0 ? AnsiString(size_t(Count), Ch) : AnsiString();
}

// --- The output file ---------------------------------------------------------------

TRlTextFile::~TRlTextFile()
{
    Discard();
}

void TRlTextFile::Rewrite(const FilePath& fileName)
{
    // A file still open is finished and put in place first, so a second Rewrite keeps what the
    // first one wrote.
    if (fd_ >= 0)
        Close();
    fd_ = CreateReplacementFile(fileName, tempName_);
    if (fd_ < 0)
        RaiseIoError(errno, Utf8ToAnsi(fileName));
    fileName_ = fileName;
    buffer_.clear();
}

void TRlTextFile::Discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty())
        ::unlink(tempName_.c_str());
    buffer_.clear();
}

void TRlTextFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        RaiseIoError(EBADF, "file not open");
    buffer_.append(bytes);
    // The test follows the append, so a write is not split and the buffer may pass its limit by
    // the length of that write.
    if (buffer_.size() >= kBufferSize)
        Flush();
}

void TRlTextFile::WriteLine(std::string_view bytes)
{
    Write(bytes);
    Write(kCrLf);
}

void TRlTextFile::Flush()
{
    // A write may accept only part of the bytes: if 3000 of 5000 go out, done is 3000 and the next
    // call sends the remaining 2000.
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no error code, so it is reported as a full disk instead of being
            // tried again without end.
            const int code = n < 0 ? errno : ENOSPC;
            // Only the unsent tail stays, so a later Flush would not write the same bytes twice.
            buffer_.erase(0, done);
            RaiseIoError(code, std::strerror(code));
        }
        done += size_t(n);
    }
    buffer_.clear();
}

void TRlTextFile::Close()
{
    if (fd_ < 0)
        return;
    try {
        Flush();
    } catch (...) {
        Discard();
        throw;
    }
    const int fd = fd_;
    // Cleared before the result is known, because the descriptor must not be closed a second time
    // even when close fails.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        if (!tempName_.empty())
            ::unlink(tempName_.c_str());
        RaiseIoError(code, std::strerror(code));
    }
    if (CommitReplacementFile(tempName_, fileName_) != 0)
        RaiseIoError(errno, std::strerror(errno));
}

// --- The writer --------------------------------------------------------------------

AnsiString TRlAsciiExportFilter::GetLongDescription()
{
    return "Text export (ASCII) filter";
}

AnsiString TRlAsciiExportFilter::GetFileExtension()
{
    return "TXT";
}

AnsiString TRlAsciiExportFilter::GetDisplayName()
{
    return "Text file";
}

void TRlAsciiExportFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    const int points = Font ? Font->Size() : 0;
    if (points <= 0)
        throw EInvalidOperation("Text export needs a report font of 1 point or more; the report font is " +
                                IntToStr(points) + " points");
    OutputFile.Rewrite(OutputFileName);
    // A 10 point font gives a cell of 10 * 254 / 72 = 35.28, so paper 2970 high has 84.19 rows,
    // rounded to 84.
    CharHeight = points * kTenthsPerPoint;
    CharWidth = CharHeight;
    TextRowCount = RoundInt(PaperHeight / CharHeight);
    Rows.assign(kInitialRows, AnsiString());
    TRlExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
}

void TRlAsciiExportFilter::ClosePage()
{
    const int last = std::min<int>(TextRowCount, int(Rows.size()));
    // Empty rows are skipped, so vertical gaps on the page do not appear in the file.
    for (int row = 0; row < last; ++row)
        if (!Rows[size_t(row)].empty())
            OutputFile.WriteLine(Rows[size_t(row)]);
    TRlExportFilter::ClosePage();
}

void TRlAsciiExportFilter::EndExport()
{
    // A pass the user cancelled keeps the old file.
    if (PassCancelled())
        OutputFile.Discard();
    else
        OutputFile.Close();
    TRlExportFilter::EndExport();
}

void TRlAsciiExportFilter::OpenPage()
{
    Rows.assign(kInitialRows, AnsiString());
    TRlExportFilter::OpenPage();
}

void TRlAsciiExportFilter::PlaceText(long double X, long double Y, TFont*, TColor,
                                     TAlignment Alignment, const AnsiString& Text)
{
    if (CharWidth <= 0 || !std::isfinite(X) || !std::isfinite(Y))
        return;
    const long double length = (long double)Text.size();
    // With a cell of 35.28, X = 352.8 lies 10 cells in, which is column 17; a right-aligned text
    // of 5 characters there starts at 12.
    long double col = X / CharWidth * kColumnsPerCell;
    if (Alignment == taRightJustify)
        col -= length;  // X is the line's right edge
    else if (Alignment == taCenter)
        col -= length / 2;  // X is the line's centre

    // Rows outside the paper are never written, so they need no store; columns are
    // held to a width no paper reaches, so a stray position cannot fill the memory.
    const long double rowValue = Y / CharHeight;
    if (!(rowValue >= -0.5L && rowValue < TextRowCount + 0.5L) || std::fabs(col) > kMaxColumn)
        return;
    const long long rowIndex = RoundHalfEven(rowValue);
    // The half-row margin above lets 84.4 through when there are 84 rows, yet it rounds to 84, one
    // past the last index.
    if (rowIndex < 0 || rowIndex >= TextRowCount)
        return;
    const size_t row = size_t(rowIndex);
    if (row >= Rows.size())
        Rows.resize(row + 1);
    AnsiString& s = Rows[row];

    const long long p = RoundHalfEven(col);
    const long long L = (long long)s.size();
    // A row of 3 characters with a text at column 10 gets 7 spaces, and the text then replaces the
    // tenth character. For col 5.3 and a length of 5 the count is 0 and nothing is added.
    if (col > L)
        s += RepeatChar(' ', int(p - L));
    // From position p (counted from 1) the text overwrites the row.
    if (p >= 1 && p <= (long long)s.size())
        s.erase(size_t(p - 1), Text.size());
    // A start left of the paper is moved to the row's beginning; nothing was erased in that case,
    // so the existing characters shift to the right.
    const size_t at = p < 1 ? 0 : std::min<size_t>(size_t(p - 1), s.size());
    s.insert(at, Text);
}

// --- The component -----------------------------------------------------------------

TRlTextFilter::TRlTextFilter(TComponent* owner) : TComponent(owner)
{
    RegisterFilter(FilterClassOf<TRlAsciiExportFilter>());
}

TRlTextFilter::~TRlTextFilter()
{
    UnregisterFilter(FilterClassOf<TRlAsciiExportFilter>());
}

void RegisterTextFilterClass()
{
    RegisterComponentClass<TRlTextFilter>("TRlTextFilter");
}
