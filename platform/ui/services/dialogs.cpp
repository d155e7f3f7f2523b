/*
 * Runs the file and print dialogs and writes the user's choice back into the caller's request.
 * Callers reach them through DialogService(), which asks the slot; saving and opening share
 * RunFileDialog. The recording service completes file names with the same WithDefaultExtension, so
 * a test sees the extension a user would get. On a cancel the request keeps the values it came
 * with.
 */
#include "ui/services/dialogs.h"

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
    // Runs one step past the end so that the last part, which no bar closes, is stored too. An
    // empty filter gives a single empty part, which the pairing below drops.
    for (size_t i = 0; i <= filter.size(); ++i) {
        if (i == filter.size() || filter[i] == '|') {
            parts.push_back(filter.substr(start, i - start));
            start = i + 1;
        }
    }
    // A description left without a pattern is ignored: three parts give one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

FilePath WithDefaultExtension(const FilePath& fileName, const TFileDialogRequest& r)
{
    // Any suffix counts as typed, so "list.v2" comes back unchanged. An empty name stays empty
    // instead of turning into a bare ".pdf".
    if (fileName.empty() || !QFileInfo(QString::fromUtf8(fileName)).suffix().isEmpty())
        return fileName;
    const auto entries = ParseDialogFilter(r.Filter);
    QString ext;
    if (r.FilterIndex >= 1 && r.FilterIndex <= int(entries.size())) {
        // Only the first pattern of an entry counts: "*.jpg;*.jpeg" gives "jpg". The index counts
        // from 1, the entries from 0.
        ext = AnsiToQString(entries[size_t(r.FilterIndex - 1)].Pattern).section(';', 0, 0);
        ext.remove("*.");
        // "*.*" has become "*" by now, which is no extension, so DefaultExt gets its turn.
        if (ext.contains('*'))
            ext.clear();
    }
    if (ext.isEmpty())
        ext = AnsiToQString(r.DefaultExt);
    return ext.isEmpty() ? fileName : fileName + "." + ext.toUtf8().toStdString();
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
        // Qt wants spaces between patterns where the request has semicolons: "Images" with
        // "*.bmp;*.jpg" becomes "Images (*.bmp *.jpg)".
        patterns.replace(';', ' ');
        const QString desc = AnsiToQString(e.Description);
        // The description usually names the pattern already: "PDF (*.pdf)".
        list << (desc.contains('(') ? desc : desc + " (" + patterns + ")");
    }
    return list.join(";;");
}

bool RunFileDialog(TFileDialogRequest& r)
{
    if (Headless())
        return false;
    const bool save = r.Kind == TFileDialogKind::Save;
    const auto entries = ParseDialogFilter(r.Filter);
    QFileDialog dlg(nullptr, AnsiToQString(r.Title), QString::fromUtf8(r.InitialDir), QtFilterText(entries));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !r.OverwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!r.FileName.empty())
        dlg.selectFile(QString::fromUtf8(r.FileName));
    // Qt selects a filter by its full text, so the index has to pick from the very strings the
    // dialog was built with.
    const QStringList names = QtFilterText(entries).split(";;");
    if (r.FilterIndex >= 1 && r.FilterIndex <= names.size())
        dlg.selectNameFilter(names[r.FilterIndex - 1]);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // A filter that is not found gives -1 + 1 = 0, raised to 1. This must come before the name is
    // completed, because WithDefaultExtension takes the extension from the index the user ended
    // on.
    r.FilterIndex = std::max(1, int(names.indexOf(dlg.selectedNameFilter())) + 1);
    // A path, not report text: any name the file system takes comes back whole.
    r.FileName = WithDefaultExtension(dlg.selectedFiles().first().toUtf8().toStdString(), r);
    return true;
}

class QtDialogs : public IDialogService {
public:
    bool SaveDialog(TFileDialogRequest& r) override { return RunFileDialog(r); }
    bool OpenDialog(TFileDialogRequest& r) override { return RunFileDialog(r); }
    bool PrintDialog(QPrinter& printer, TPrintRequest& r) override
    {
        if (Headless())
            return false;
        printer.setFromTo(r.FromPage, r.ToPage);
        printer.setCopyCount(r.Copies);
        QPrintDialog dlg(&printer);
        dlg.setMinMax(r.MinPage, r.MaxPage);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // Qt reports page 0 when no range is set, which here means the whole document, from
        // MinPage to MaxPage.
        r.FromPage = printer.fromPage() ? printer.fromPage() : r.MinPage;
        r.ToPage = printer.toPage() ? printer.toPage() : r.MaxPage;
        r.Copies = printer.copyCount();
        return true;
    }
};

} // namespace

TServiceSlot<IDialogService>& DialogServiceSlot()
{
    static QtDialogs qt;
    static TServiceSlot<IDialogService> slot(qt);
    return slot;
}

IDialogService* SetDialogService(IDialogService* service)
{
    return DialogServiceSlot().Install(service);
}

IDialogService& DialogService()
{
    return DialogServiceSlot().Get();
}

bool TRecordingDialogService::PrintDialog(QPrinter&, TPrintRequest& request)
{
    // Answers with a cancel whatever the queue holds, and takes nothing from it.
    printRequests.push_back(request);
    return false;
}

bool TRecordingDialogService::Answer_(TFileDialogRequest& request)
{
    // Copied before the answer changes anything, so tests see the request as the caller made it.
    requests.push_back(request);
    if (answers.empty())
        return false;
    const Answer a = answers.front();
    answers.pop_front();
    if (!a.accept)
        return false;
    // Set before the name is completed, as in the real dialog, so that the extension follows the
    // answered type.
    if (a.filterIndex > 0)
        request.FilterIndex = a.filterIndex;
    request.FileName = WithDefaultExtension(a.fileName, request);
    return true;
}
