/*
 * Declares one dialog component that keeps its settings in plain fields, and two subclasses that
 * differ from it only in class name and Kind. The setters just store; nothing reaches the dialog
 * service until Execute builds a request from the fields. The subclasses inherit the constructor,
 * the property table and Execute.
 */
#pragma once
// The open, open-picture and save dialog components: their settings live in the form
// description; Execute asks the dialog service (tests answer it with a recorder).
#include "base/component.h"
#include "base/set.h"
#include "ui/services/dialogs.h"

// The order matches kOpenOptionNames entry by entry; a new option needs its name at the same
// position there.
enum TOpenOption : std::uint8_t {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;
extern const TEnumNames kOpenOptionNames;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner);
    AnsiString ClassName() const override { return "TOpenDialog"; }
    // Adds to the table of TComponent. The subclasses do not override it, so they publish the same
    // properties under their own ClassName.
    const TPropertyList& Published() const override { return PublishedTable<TOpenDialog>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TOpenDialog>& p);

    const AnsiString& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
    const AnsiString& FileName() const { return fileName_; }
    void SetFileName(const AnsiString& v) { fileName_ = v; }
    const AnsiString& Filter() const { return filter_; }
    void SetFilter(const AnsiString& v) { filter_ = v; }
    int FilterIndex() const { return filterIndex_; }
    // Stored as given, without a range check; 1 stands for the first filter entry.
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const AnsiString& InitialDir() const { return initialDir_; }
    void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions v) { options_ = v; }
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& v) { title_ = v; }

    // Shows the dialog; true when the user confirmed it (FileName then holds the choice).
    bool Execute();

protected:
    // The hook through which a subclass chooses its dialog; Execute asks it on each call.
    virtual TFileDialogKind Kind() const { return TFileDialogKind::Open; }

private:
    AnsiString defaultExt_, fileName_, filter_, initialDir_, title_;
    int filterIndex_ = 1;
    TOpenOptions options_ = {ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    AnsiString ClassName() const override { return "TSaveDialog"; }

protected:
    // The one kind that sends Execute to the service's SaveDialog.
    TFileDialogKind Kind() const override { return TFileDialogKind::Save; }
};

// An open dialog that previews the selected picture.
class TOpenPictureDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    AnsiString ClassName() const override { return "TOpenPictureDialog"; }

protected:
    TFileDialogKind Kind() const override { return TFileDialogKind::OpenPicture; }
};
