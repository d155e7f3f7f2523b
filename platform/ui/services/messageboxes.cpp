/*
 * Shows a message as a modal Qt box and turns the pressed button into the program's own result
 * code. The table kButtons is read in both directions, from the request's bits to Qt's buttons and
 * from Qt's button to the result, so a new button needs just one row. InstallQtMessageService must
 * run once the Qt application exists, since it decides by the platform's name.
 */
#include "ui/services/messageboxes.h"

#include "ui/app/application.h"

#include <QApplication>
#include <QMessageBox>

namespace {

struct ButtonMap {
    unsigned ours;
    QMessageBox::StandardButton qt;
    int result;
};
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

} // namespace

int TQtMessageService::MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                                  const AnsiString& caption)
{
    QMessageBox box;
    switch (type) {
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: break;
    }
    box.setWindowTitle(AnsiToQString(caption.empty() ? Application().Title() : caption));
    box.setText(AnsiToQString(text));
    QMessageBox::StandardButtons qtButtons;
    for (const auto& b : kButtons)
        if (buttons & b.ours)
            qtButtons |= b.qt;
    // A mask without a known bit still gets an OK button, so the user has a way to answer.
    box.setStandardButtons(qtButtons ? qtButtons : QMessageBox::Ok);
    const int pressed = box.exec();
    for (const auto& b : kButtons)
        if (pressed == b.qt)
            return b.result;
    // A value from Qt that matches no row counts as a cancel.
    return mrCancel;
}

void InstallQtMessageService()
{
    static TQtMessageService service;
    // A headless run (tests, tools, CI) must never block on a modal box.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return;
    MessageServiceSlot().SetFallback(service);
}
