/*
 * Publishes the file dialog's settings to the form description and runs the dialog as one request
 * handed by reference to the dialog service. Execute copies the settings in, lets the virtual Kind
 * pick the save or the open call, and copies the name and filter index back only on success.
 */
#include "ui/controls/filedialogs.h"

const TEnumNames kOpenOptionNames = {
    "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
    "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
    "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
    "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"};

void TOpenDialog::DefineProperties(TPublisher<TOpenDialog>& p)
{
    using C = TOpenDialog;
    p.Text("DefaultExt", &C::DefaultExt, &C::SetDefaultExt);
    p.Text("FileName", &C::FileName, &C::SetFileName);
    p.Text("Filter", &C::Filter, &C::SetFilter);
    p.Int("FilterIndex", &C::FilterIndex, &C::SetFilterIndex).Default(1);
    p.Text("InitialDir", &C::InitialDir, &C::SetInitialDir);
    // The same set initialises options_ in the class; change both together.
    p.Set("Options", kOpenOptionNames, &C::Options, &C::SetOptions).Default({ofHideReadOnly, ofEnableSizing});
    p.Text("Title", &C::Title, &C::SetTitle);
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute()
{
    TFileDialogRequest r;
    r.Kind = Kind();
    r.Title = title_;
    r.Filter = filter_;
    r.DefaultExt = defaultExt_;
    r.FileName = fileName_;
    r.InitialDir = initialDir_;
    r.FilterIndex = filterIndex_;
    r.OverwritePrompt = options_.Contains(ofOverwritePrompt);
    r.FileMustExist = options_.Contains(ofFileMustExist);
    IDialogService& service = DialogService();
    // Open and OpenPicture both take the OpenDialog path; only r.Kind tells them apart.
    const bool ok = r.Kind == TFileDialogKind::Save ? service.SaveDialog(r) : service.OpenDialog(r);
    // On a cancel the request is dropped, so the component keeps its previous name and filter
    // index.
    if (!ok)
        return false;
    fileName_ = r.FileName;
    filterIndex_ = r.FilterIndex;
    return true;
}
