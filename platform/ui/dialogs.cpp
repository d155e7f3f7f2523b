/*
 * Answers file and print requests through a replaceable service, with a Qt implementation as the
 * fallback. For files, the filter text is split into pairs, rewritten as Qt name filters, and the
 * user's choice is mapped back to an index counted from 1. The request is written only after the
 * dialog is accepted, so a cancelled or headless run leaves it as it came.
 */
#include "dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

std::vector<TFilterEntry> ParseDialogFilter(const AnsiString& filter)
{
    std::vector<TFilterEntry> out;
    std::vector<AnsiString> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is stored without a closing '|'.
    for (size_t i = 0; i <= filter.size(); ++i) {
        if (i == filter.size() || filter[i] == '|') {
            parts.push_back(filter.substr(start, i - start));
            start = i + 1;
        }
    }
    // Takes the parts in twos: "A|*.a|B" gives one pair and drops the lone B, and an empty filter
    // gives none.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

namespace {

bool Headless()
{
    const QString p = QGuiApplication::platformName();
    return p == "offscreen" || p == "minimal";
}

QString QtFilterText(const std::vector<TFilterEntry>& entries)
{
    QStringList list;
    for (const auto& e : entries) {
        QString patterns = AnsiToQString(e.Pattern);
        // Qt separates patterns by spaces: "*.jpg;*.png" becomes "*.jpg *.png".
        patterns.replace(';', ' ');
        const QString desc = AnsiToQString(e.Description);
        // The description usually names the pattern already: "PDF (*.pdf)".
        list << (desc.contains('(') ? desc : desc + " (" + patterns + ")");
    }
    return list.join(";;");
}

bool RunFileDialog(TFileDialogRequest& r, QFileDialog::AcceptMode mode)
{
    if (Headless())
        return false;
    const auto entries = ParseDialogFilter(r.Filter);
    QFileDialog dlg(nullptr, AnsiToQString(r.Title), QString(), QtFilterText(entries));
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.FileName.empty())
        dlg.selectFile(QString::fromUtf8(r.FileName));
    const QStringList names = QtFilterText(entries).split(";;");
    if (r.FilterIndex >= 1 && r.FilterIndex <= names.size())
        dlg.selectNameFilter(names[r.FilterIndex - 1]);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // A filter that is not found gives -1 + 1 = 0, which is then raised to 1.
    r.FilterIndex = int(names.indexOf(dlg.selectedNameFilter())) + 1;
    if (r.FilterIndex < 1)
        r.FilterIndex = 1;
    QString chosen = dlg.selectedFiles().first();
    // The default extension goes on a name typed without one, taken from the chosen type.
    if (QFileInfo(chosen).suffix().isEmpty() && r.FilterIndex <= int(entries.size())) {
        QString ext = AnsiToQString(entries[size_t(r.FilterIndex - 1)].Pattern);
        // Only the first pattern counts: "*.jpg;*.png" gives "jpg", while "*.*" leaves "*" and so
        // falls back to DefaultExt.
        ext = ext.section(';', 0, 0).remove("*.");
        if (ext.isEmpty() || ext.contains('*'))
            ext = AnsiToQString(r.DefaultExt);
        if (!ext.isEmpty())
            chosen += "." + ext;
    }
    // A path, not report text: any name the file system takes comes back whole.
    r.FileName = chosen.toUtf8().toStdString();
    return true;
}

class QtDialogs : public IDialogService {
public:
    bool SaveDialog(TFileDialogRequest& r) override { return RunFileDialog(r, QFileDialog::AcceptSave); }
    bool OpenDialog(TFileDialogRequest& r) override { return RunFileDialog(r, QFileDialog::AcceptOpen); }
    bool PrintDialog(QPrinter& printer, TPrintRequest& r) override
    {
        if (Headless())
            return false;
        // Set before the dialog is built on this printer, so that it opens with the requested
        // range and copies.
        printer.setFromTo(r.FromPage, r.ToPage);
        printer.setCopyCount(r.Copies);
        QPrintDialog dlg(&printer);
        dlg.setMinMax(r.MinPage, r.MaxPage);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // Qt reports page 0 when no range is set; the request then gets the full range, MinPage to
        // MaxPage.
        r.FromPage = printer.fromPage() ? printer.fromPage() : r.MinPage;
        r.ToPage = printer.toPage() ? printer.toPage() : r.MaxPage;
        r.Copies = printer.copyCount();
        return true;
    }
};

QtDialogs g_qt;
IDialogService* g_dialogs = nullptr;

} // namespace

// Returns the previous pointer so that a caller can restore it, null if the Qt service was in use.
// The service is not owned here and must outlive its installation.
IDialogService* SetDialogService(IDialogService* service)
{
    IDialogService* old = g_dialogs;
    g_dialogs = service;
    return old;
}

IDialogService& DialogService()
{
    return g_dialogs ? *g_dialogs : g_qt;
}
