// random-use [--seed N] [--actions K] [--hang-seconds S] [--verbose] DBFILE: drives the whole application offscreen with a
// seeded stream of random user actions (clicks, keys, typing, menus, closing windows,
// photo imports, previews, exports), answering every message box and file dialog at
// random. At the end the catalogue must pass SQLite's integrity check and hold what the
// product window showed as saved. Exit 0 when clean; 1 with the findings on stderr.
#include "base/messages.h"
#include "records/catalogue.h"
#include "records/empresaunt.h"
#include "records/produnt.h"
#include "records/represunt.h"
#include "reports/gerarptunt.h"
#include "reports/reportforms.h"
#include "shell/Cyberunt.h"
#include "shell/Sobreunt.h"
#include "shell/app_startup.h"
#include "shell/princunt.h"
#include "ui/app/registry.h"
#include "ui/app/application.h"
#include "ui/preview.h"
#include "ui/services/desktop.h"
#include "ui/services/dialogs.h"
#include "xpexport/settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <execinfo.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Longest time in seconds without a heartbeat. Main sets it before the watchdog thread starts and
// nothing changes it later, so a plain int is enough.
int hangSeconds = 5;
// How many steps may be inside their actions at once. At this depth Step() stops acting and closes
// previews, so that the waits below can return.
constexpr int kMaxNesting = 3;

// The one source of chance for the whole run, seeded once in main. An extra draw anywhere shifts
// all later choices, so a seed known to show a problem may then take another course.
std::mt19937_64 rng;
// One text per problem, gathered during the run and by the final checks; main prints them, and a
// single one makes the exit status 1.
std::vector<std::string> findings;
// Time of the last sign of life in NowMs() milliseconds. Atomic because the main thread writes it
// while the watchdog reads it.
std::atomic<long long> heartbeat{0};
std::atomic<long> actionNo{0};
std::string lastAction;
// A plain copy of lastAction, cut to 255 bytes, for the crash handler and the watchdog: neither
// has to touch a std::string that may be in the middle of a change.
char lastActionCopy[256];

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A number from 0 to n - 1. For n of 0 or less it returns 0 without drawing, so a caller that uses
// the result as an index must first make sure its list is not empty.
int Pick(int n)
{
    return n <= 0 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

// Pick(100) gives 0 to 99, so 25 is true for the 25 values 0 to 24, 0 is never true and 100 always
// is.
bool Chance(int percent)
{
    return Pick(100) < percent;
}

bool verbose = false;
std::string dbFile;

// Called before the action it names, so that a crash, a hang or an unclear message during the
// action is reported under the right name. It counts as a heartbeat too.
void Note(const std::string& action)
{
    if (verbose)
        std::fprintf(stderr, "%ld %s\n", actionNo.load(), action.c_str());
    lastAction = action;
    std::snprintf(lastActionCopy, sizeof lastActionCopy, "%s", action.c_str());
    heartbeat = NowMs();
}

// A text the user cannot act on: empty, or the inside of the program showing through.
bool Unintelligible(const std::string& text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return true;
    // Found anywhere in the text and with case respected: "stoi" alone is flagged, and so is a
    // longer sentence that contains it.
    static const char* const kInternal[] = {"std::", "basic_string", "bad_alloc", "bad_", "_M_",
                                            "vector", "stoi", "stol", "out_of_range", "nullptr",
                                            "SQLITE", "sqlite3", "Assertion", "what()", "unknown error"};
    for (const char* word : kInternal)
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

// Answers every message box at once with one of the replies it offers, so no box waits for a user.
class TRandomMessages : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons, const AnsiString&) override
    {
        const std::string utf8 = AnsiToUtf8(text);
        // Only error boxes are judged by their wording; the other kinds are just counted and
        // answered.
        if (type == TMsgDlgType::mtError && Unintelligible(utf8))
            findings.push_back("unclear error after \"" + lastAction + "\": \"" + utf8 + "\"");
        ++shown;
        // Ties each button bit to its reply. The order matters: allowed is filled in it, and its
        // first entry is a candidate when a Retry is replaced below.
        static const std::pair<unsigned, int> kReplies[] = {{mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk},
                                                            {mbCancel, mrCancel}, {mbAbort, mrAbort},
                                                            {mbRetry, mrRetry}, {mbIgnore, mrIgnore}};
        std::vector<int> allowed;
        for (const auto& [button, reply] : kReplies)
            if (buttons & button)
                allowed.push_back(reply);
        // Retry forever would be a user's choice, not a hang; keep it rare.
        if (allowed.empty())
            return mrOk;
        int reply = allowed[size_t(Pick(int(allowed.size())))];
        // With Retry and Cancel offered, Retry is drawn half the time and kept in 30 of 100 cases,
        // so about 15 of 100 replies are Retry and the rest Cancel.
        if (reply == mrRetry && Chance(70))
            reply = allowed.front() == mrRetry && allowed.size() > 1 ? allowed[1] : mrCancel;
        return reply;
    }
    long shown = 0;
};

// Answers the file dialogs without showing them. Main must fill all three members before the first
// step, since the lists are indexed without a test for empty.
class TRandomDialogs : public IDialogService {
public:
    std::vector<std::string> pictures; // good and damaged photo files
    std::string exportDir;
    // Names meant to make an export fail. They are handed over just as they are, without a default
    // extension.
    std::vector<std::string> unwritable;

    bool SaveDialog(TFileDialogRequest& request) override
    {
        if (Chance(25))
            return false;
        if (Chance(30)) {
            request.FileName = unwritable[size_t(Pick(int(unwritable.size())))];
        } else {
            // The literal is split after \xad because a hex escape takes every hex digit that
            // follows, and the d and a of "da" are hex digits. Four names with five numbers give
            // twenty base names, so later exports also meet files that already exist.
            static const char* const kNames[] = {"ficha", "sa\xc3\xad" "da", "a b", "x"};
            request.FileName = exportDir + "/" + kNames[Pick(4)] + std::to_string(Pick(5));
            request.FileName = WithDefaultExtension(request.FileName, request);
        }
        const int types = int(ParseDialogFilter(request.Filter).size());
        // Filter indexes start at 1. The type is drawn after the extension was added, so the name
        // and the chosen type may disagree, as they may with a real user.
        if (types > 0)
            request.FilterIndex = 1 + Pick(types);
        return true;
    }
    bool OpenDialog(TFileDialogRequest& request) override
    {
        if (Chance(20))
            return false;
        request.FileName = pictures[size_t(Pick(int(pictures.size())))];
        return true;
    }
    // Always cancelled, so no run reaches a printer.
    bool PrintDialog(QPrinter&, TPrintRequest&) override { return false; }
};

// What the product window showed as saved: key -> field values (the print flag aside, which
// the report-generation window marks in bulk).
using TRecord = std::map<std::string, std::string>;

// What the file should hold at the end, built up from what the product window showed. Main starts
// it with the rows already stored, CadProdutosAfter() updates it after each step, and the final
// checks compare it with the file. A key once in doubt stays so, and its content is not checked.
struct TModel {
    std::map<std::int64_t, TRecord> saved;
    std::set<std::int64_t> deleted;
    std::set<std::int64_t> inDoubt; // a window closed during an action with its changes pending
    // New records that had no key yet when their window closed with changes pending. Each may or
    // may not have been stored, so main allows for that many unknown rows.
    int doubtfulRecords = 0;
    // Counts how often a record at rest differed from what the model held for it, the first
    // showing of a new key included.
    long changes = 0;
};

TRecord ReadCurrent(TDataSet& ds)
{
    TRecord r;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields(i);
        // ReadFile() leaves out the same flag and the pictures and writes "<null>" in the same
        // way, so the two records can be compared as text. A change to one has to be made in both.
        if (f.FieldName() == "Imprimir" || f.DataType() == TFieldType::ftPicture)
            continue;
        r[f.FieldName()] = f.IsNull() ? std::string("<null>") : f.AsString();
    }
    return r;
}

// Reads the products over a SQLite connection of its own, so the check does not lean on the
// program's data classes. The result of the integrity check is appended to integrity, which must
// therefore come in empty; a sound file gives "ok".
std::map<std::int64_t, TRecord> ReadFile(const std::string& path, std::string& integrity)
{
    std::map<std::int64_t, TRecord> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        integrity = "cannot open";
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same; closing a null one does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    // The row id comes first as column 0 and becomes the key of the map; the fields start at
    // column 1.
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM Produtos", -1, &st, nullptr);
    // If the statement cannot be prepared, for example because the table does not exist, st is
    // null and the result is simply empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        TRecord r;
        for (int c = 1; c < sqlite3_column_count(st); ++c) {
            const std::string name = sqlite3_column_name(st, c);
            if (name == "Imprimir" || sqlite3_column_type(st, c) == SQLITE_BLOB)
                continue;
            // SQLite returns a null pointer for an SQL NULL. The column type is asked for before
            // this call, since reading a value as text may convert it.
            const auto* text = sqlite3_column_text(st, c);
            r[name] = text ? reinterpret_cast<const char*>(text) : "<null>";
        }
        rows[sqlite3_column_int64(st, 0)] = r;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The fields the window showed hold the same in the file.
bool Matches(const TRecord& stored, const TRecord& shown)
{
    // Goes through the shown fields only: a column that the file has and the window does not is no
    // difference. The first field that differs is printed, cut to 60 bytes, and ends the
    // comparison.
    for (const auto& [name, value] : shown) {
        const auto it = stored.find(name);
        if (it == stored.end() || it->second != value) {
            std::fprintf(stderr, "random-use: %s: shown \"%s\", stored \"%s\"\n", name.c_str(),
                         value.substr(0, 60).c_str(),
                         it == stored.end() ? "(none)" : it->second.substr(0, 60).c_str());
            return false;
        }
    }
    return true;
}

// Every byte 0x80-0xFF as a Windows-1252 character, control characters, long texts.
QString RandomText()
{
    QString s;
    // Five kinds, equally likely: printable ASCII, upper-half ANSI characters, control characters,
    // one letter repeated 300 to 3299 times, and numbers.
    switch (Pick(5)) {
    case 0:
        for (int i = 0, n = 1 + Pick(12); i < n; ++i)
            s += QChar(char16_t(0x20 + Pick(0x5f)));
        break;
    case 1:
        // One ANSI byte at a time goes through the program's own conversion, so the text holds
        // characters its code page knows.
        for (int i = 0, n = 1 + Pick(8); i < n; ++i)
            s += QString::fromUtf8(AnsiToUtf8(AnsiString(1, char(0x80 + Pick(0x80)))).c_str());
        break;
    case 2:
        for (int i = 0, n = 1 + Pick(5); i < n; ++i)
            s += QChar(char16_t(Pick(0x20)));
        break;
    case 3:
        s = QString(300 + Pick(3000), QChar(char16_t('a' + Pick(26))));
        break;
    default:
        // From -500 to 99499, ending in ",5" or ".25", so number fields meet both decimal signs,
        // negative values and values with too many digits.
        s = QString::number(Pick(100000) - 500) + (Chance(50) ? ",5" : ".25");
        break;
    }
    return s;
}

// Mostly the controls of the window in front (the active record window, a preview, a
// dialog), sometimes any control shown.
std::vector<QWidget*> UsableWidgets()
{
    std::vector<QWidget*> out;
    QWidget* front = nullptr;
    if (Chance(75)) {
        front = QApplication::activeModalWidget();
        // When no modal window is up, the active record window is taken in 70 of 100 of these
        // cases; otherwise the active top-level window is. Princ is null between two starts of the
        // program, hence the tests.
        if (!front && Princ && Princ->MdiArea() && Princ->MdiArea()->activeSubWindow() && Chance(70))
            front = Princ->MdiArea()->activeSubWindow();
        if (!front)
            front = QApplication::activeWindow();
    }
    // findChildren() goes through all levels but leaves out the front window itself.
    const QList<QWidget*> all = front ? front->findChildren<QWidget*>() : QApplication::allWidgets();
    for (QWidget* w : all)
        if (w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0 && !w->inherits("QMenu"))
            out.push_back(w);
    return out;
}

// Each character as a key press and release with its text, as a keyboard sends it (QTest's
// own typing knows only ASCII).
void TypeText(QWidget* target, const QString& text)
{
    // A key may close the window and delete the target. The QPointer then turns null, which is why
    // it is tested again before each press and each release.
    const QPointer<QWidget> alive(target);
    for (const QChar c : text) {
        // Each key is a user's step of its own for the watchdog.
        heartbeat = NowMs();
        if (!alive)
            return;
        // The key code stays unknown and only the text says what was typed, so any character can
        // be sent, also one that no key stands for.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(alive, &press);
        if (!alive)
            return;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(alive, &release);
    }
}

// Runs the random steps from timers inside the program's own event loop. Each Step() first books
// the next one, then notes the state of the product window, acts, and compares. If the action
// waits in a nested loop, the booked step runs there, so several steps can be on the stack at
// once; done_ counts them all and depth_ those now acting.
class TDriver : public QObject {
public:
    TDriver(long actions, TModel& model) : total_(actions), model_(model) {}

    void Start()
    {
        Next();
    }
    // Becomes true when the last action begins, not when it ends, so steps may still be on the
    // stack.
    bool Done() const { return done_ >= total_; }

private:
    // A fresh timer each time: Qt does not fire a timer again while its own slot runs,
    // and an action may sit in a nested wait (a preview) that the next steps must drive.
    void Next()
    {
        // A real timer (1 ms), not a posted call: the posted events an action delivers at
        // its end must not run the next step inside this one.
        QTimer::singleShot(1, this, [this] { Step(); });
    }

    void Step()
    {
        // The loop runs this step, so the program answers: not a hang.
        heartbeat = NowMs();
        if (Done()) {
            // The actions are used up: the previews still waiting are closed so the
            // waits return.
            // A generation still under way shows its preview later.
            if (!TRlPreviewWindow::ShownWindows().empty() || Application().Cursor() == crHourGlass) {
                Note("close previews (end)");
                for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
                    w->Close();
                Next();
            }
            return;
        }
        // Booked before acting, because Act() may not return until a preview is closed, and only a
        // later step can close it. The early returns below also rely on it to keep the run going.
        Next();
        // A job in a handler lets only the window system's events through: a user's clicks
        // and keys wait until it is done, and so do the steps.
        if (Application().HoldingUserInput())
            return;
        // A modal window shows while pages are made: a user mostly waits for it.
        if (QApplication::activeModalWidget() && !Chance(1))
            return;
        // Inside a nested wait (a preview's, a message loop of a window) only so deep.
        if (depth_ >= kMaxNesting) {
            Note("close previews (nested)");
            for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
                w->Close();
            return;
        }
        // Raised only past the tests above, so steps that merely wait or close previews do not use
        // up the requested number of actions.
        ++depth_;
        const long n = ++done_;
        actionNo = n;
        // Per step: a step's action may run the next steps in a nested wait.
        const TWindowBefore before = CadProdutosBefore();
        Act();
        CadProdutosAfter(before);
        if (verbose && !dbFile.empty()) {
            std::string ignored;
            const auto rows = ReadFile(dbFile, ignored);
            std::fprintf(stderr, "  depth %d, %zu stored, window %s\n", depth_, rows.size(),
                         CadProdutos && CadProdutos->Navigator()
                             ? std::to_string(CadProdutos->Navigator()->DataSet().RecordCount()).c_str()
                             : "closed");
        }
        --depth_;
    }

    // The product window as it was before an action. A key of 0 with pending set stands for a new
    // record that has no key yet.
    struct TWindowBefore {
        bool hadWindow = false;
        bool pending = false;
        std::int64_t key = 0;
        int count = 0;
        long serial = 0;
    };

    TWindowBefore CadProdutosBefore()
    {
        TWindowBefore b;
        // Each acting step takes a new number. If serial_ is still the same after the action, no
        // other step ran inside it.
        b.serial = ++serial_;
        b.hadWindow = CadProdutos && CadProdutos->Navigator();
        if (b.hadWindow) {
            TDataSet& ds = CadProdutos->Navigator()->DataSet();
            b.pending = ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
            b.key = ds.Key();
            b.count = ds.RecordCount();
        }
        return b;
    }

    void CadProdutosAfter(const TWindowBefore& before)
    {
        TCadProdutos* w = CadProdutos;
        if (!w || !w->Navigator()) {
            // The window closed with changes pending, and a random answer may have saved or
            // dropped them. The record is put in doubt by its key, or just counted if it had none.
            if (before.hadWindow && before.pending) {
                if (before.key)
                    model_.inDoubt.insert(before.key);
                else
                    ++model_.doubtfulRecords;
            }
            return;
        }
        TDataSet& ds = w->Navigator()->DataSet();
        if (verbose)
            std::fprintf(stderr, "  window: before %d rows on %lld, now %d rows on %lld, state %d\n", before.count,
                         static_cast<long long>(before.key), ds.RecordCount(), static_cast<long long>(ds.Key()),
                         int(ds.State()));
        // A deletion counts whatever the window does next (a new record begun at once).
        const bool deletedLike =
            before.hadWindow && ds.RecordCount() == before.count - 1 && before.key && ds.Key() != before.key;
        // Steps run inside this one's action changed the window too: whether this action
        // deleted its record cannot be told apart from theirs.
        if (deletedLike && serial_ != before.serial) {
            model_.inDoubt.insert(before.key);
        } else if (deletedLike) {
            // Example: 12 rows on key 7 before and 11 rows on key 9 now, with no step in between.
            // Key 7 moves from saved to deleted, and the final check expects it to be gone from
            // the file.
            model_.deleted.insert(before.key);
            if (verbose)
                std::fprintf(stderr, "  deleted %lld\n", static_cast<long long>(before.key));
            model_.saved.erase(before.key);
        }
        // While a record is being edited or inserted the window shows values that are not stored
        // yet, so only a data set at rest tells what was saved.
        if (ds.State() != TDataSetState::dsBrowse)
            return;
        if (!ds.IsEmpty() && ds.Key()) {
            TRecord shown = ReadCurrent(ds);
            // Creates an empty record for a key not seen before, so its first showing differs and
            // is counted as a change.
            auto& held = model_.saved[ds.Key()];
            if (held != shown) {
                ++model_.changes;
                if (verbose)
                    std::fprintf(stderr, "  saved %lld\n", static_cast<long long>(ds.Key()));
            }
            held = std::move(shown);
            // A key shown again counts as stored: SQLite may give the row id of a deleted row to a
            // new one, unless the table uses AUTOINCREMENT.
            model_.deleted.erase(ds.Key());
        }
    }

    // The key goes to the focused widget, else to the active window, else to the main window; with
    // none of them it is dropped.
    static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target && Princ)
            target = Princ->Widget();
        if (target)
            QTest::keyClick(target, Qt::Key(key), mods);
    }

    void Act()
    {
        static const std::pair<int, Qt::KeyboardModifiers> kShortcuts[] = {
            {Qt::Key_E, Qt::ControlModifier}, {Qt::Key_P, Qt::ControlModifier},
            {Qt::Key_R, Qt::ControlModifier}, {Qt::Key_F, Qt::ControlModifier},
            {Qt::Key_T, Qt::ControlModifier}, {Qt::Key_L, Qt::ControlModifier},
            {Qt::Key_F1, Qt::NoModifier},     {Qt::Key_Escape, Qt::NoModifier},
            {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier},
            {Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier},
            {Qt::Key_E, Qt::AltModifier},     {Qt::Key_G, Qt::AltModifier},
            {Qt::Key_N, Qt::AltModifier},     {Qt::Key_C, Qt::AltModifier},
            {Qt::Key_A, Qt::AltModifier},     {Qt::Key_S, Qt::AltModifier},
            {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_PageUp, Qt::NoModifier},
            {Qt::Key_Home, Qt::NoModifier},   {Qt::Key_End, Qt::NoModifier},
            {Qt::Key_Up, Qt::NoModifier},     {Qt::Key_Down, Qt::NoModifier},
            {Qt::Key_F4, Qt::ControlModifier}, {Qt::Key_Space, Qt::NoModifier},
            {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Insert, Qt::NoModifier},
        };
        // A modal window (the report pack's progress) takes the user's input alone.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ActOnModal(modal);
            QCoreApplication::sendPostedEvents();
            return;
        }
        // Shares out of 100: 30 shortcuts, 25 clicks, 20 typing, 8 menu actions, 8 closing a
        // window, 6 work in a record window and 3 idle.
        const int kind = Pick(100);
        if (kind < 30) {
            const auto& [key, mods] = kShortcuts[Pick(int(std::size(kShortcuts)))];
            Note("key " + std::to_string(key) + " mods " + std::to_string(int(mods)));
            Key(key, mods);
        } else if (kind < 55) {
            auto widgets = UsableWidgets();
            if (widgets.empty())
                return;
            QWidget* w = widgets[size_t(Pick(int(widgets.size())))];
            // Within the widget, since Pick() ends at width - 1 and height - 1; UsableWidgets()
            // lets no widget of zero size through.
            const QPoint at(Pick(w->width()), Pick(w->height()));
            const bool twice = Chance(25);
            Note(std::string(twice ? "double click " : "click ") + w->metaObject()->className() + " " +
                 w->objectName().toStdString());
            // Half of the single clicks on a button call click(), which works wherever the drawn
            // point lies; the others go through the mouse, 15 in 100 of them with the right
            // button.
            if (twice)
                QTest::mouseDClick(w, Qt::LeftButton, {}, at);
            else if (auto* b = qobject_cast<QAbstractButton*>(w); b && Chance(50))
                b->click();
            else
                QTest::mouseClick(w, Chance(85) ? Qt::LeftButton : Qt::RightButton, {}, at);
        } else if (kind < 75) {
            const QString text = RandomText();
            Note("type " + std::to_string(text.size()) + " characters");
            // Without a focused widget the text is lost, but the step still counts.
            if (QWidget* target = QApplication::focusWidget())
                TypeText(target, text);
        } else if (kind < 83) {
            Note("action list");
            if (Princ && Princ->ActionList1) {
                // Drawn from all actions of the list; ActFechar can be drawn too, but is then left
                // alone and the step does nothing.
                TAction* a = Princ->ActionList1->Actions(Pick(Princ->ActionList1->ActionCount()));
                // As a menu item or tool button runs it: an error goes to the error box.
                if (a->Name() != "ActFechar")
                    Application().Guard([a] { a->Execute(); });
            }
        } else if (kind < 91) {
            Note("close a window");
            auto previews = TRlPreviewWindow::ShownWindows();
            // With previews open, half of these steps close one of them; the others, and all steps
            // without a preview, close a record window if there is one.
            if (!previews.empty() && Chance(50)) {
                previews[size_t(Pick(int(previews.size())))]->Close();
            } else if (Princ) {
                auto subs = Princ->MdiArea()->subWindowList();
                if (!subs.isEmpty())
                    subs[Pick(int(subs.size()))]->close();
            }
        } else if (kind < 97) {
            RecordWork();
        } else {
            Note("idle");
            Application().Idle();
        }
        // Delivers what the action has posted, so that CadProdutosAfter() sees the window after
        // those events and not before them.
        QCoreApplication::sendPostedEvents();
    }

    // One step in five clicks a button of the modal window; the rest send one of five keys
    // together with Ctrl.
    static void ActOnModal(QWidget* modal)
    {
        if (Chance(20)) {
            std::vector<QWidget*> buttons;
            for (QWidget* w : modal->findChildren<QWidget*>())
                if (w->isVisible() && w->isEnabled() && w->inherits("QAbstractButton"))
                    buttons.push_back(w);
            if (buttons.empty())
                return;
            QWidget* b = buttons[size_t(Pick(int(buttons.size())))];
            Note(std::string("click in modal ") + b->metaObject()->className());
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            static const int kKeys[] = {Qt::Key_F, Qt::Key_T, Qt::Key_P, Qt::Key_E, Qt::Key_F4};
            const int key = kKeys[Pick(int(std::size(kKeys)))];
            Note("key in modal " + std::to_string(key));
            // A modal window without a focused child gets the key itself.
            QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
            QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        }
    }

    // What a user of a record window mostly does: its tool buttons and its fields.
    static void RecordWork()
    {
        // With no record window open, the step opens the product window instead, so the run keeps
        // coming back to the records it checks.
        QMdiSubWindow* sub = Princ && Princ->MdiArea() ? Princ->MdiArea()->activeSubWindow() : nullptr;
        if (!sub) {
            Note("open the product window");
            if (Princ)
                Application().Guard([] { Princ->ActCadProdutos->Execute(); });
            return;
        }
        std::vector<QWidget*> buttons, fields;
        for (QWidget* w : sub->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled())
                continue;
            if (w->inherits("QToolButton") || w->inherits("QPushButton"))
                buttons.push_back(w);
            else if (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit"))
                fields.push_back(w);
        }
        // With both kinds present, 45 of 100 steps type into a field and the others press a
        // button; with only one kind, that one is used.
        if (!fields.empty() && (buttons.empty() || Chance(45))) {
            QWidget* f = fields[size_t(Pick(int(fields.size())))];
            Note("type into " + f->objectName().toStdString());
            f->setFocus();
            // In 40 of 100 cases the content is selected first, so the typing replaces it;
            // otherwise it is added to what stands there.
            if (Chance(40))
                QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
            TypeText(f, RandomText());
        } else if (!buttons.empty()) {
            // The cast holds because the list takes only QToolButton and QPushButton, and both
            // derive from QAbstractButton.
            auto* b = static_cast<QAbstractButton*>(buttons[size_t(Pick(int(buttons.size())))]);
            Note("press " + b->objectName().toStdString() + " " + b->text().toStdString());
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }

    long total_;
    long serial_ = 0;
    long done_ = 0;
    int depth_ = 0;
    TModel& model_;
};

// Writes the photo files the open dialog offers: two good ones, a JPEG cut in half, an empty file,
// 500 equal bytes, a text named as a picture, and a path that does not exist. An import must cope
// with each.
void WritePictures(const QString& dir, TRandomDialogs& dialogs)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString bmp = dir + "/boa.bmp", jpg = dir + "/boa.jpg";
    image.save(bmp, "BMP");
    image.save(jpg, "JPEG");
    // The good JPEG is read back from disk so that its first half can serve as the damaged one.
    QFile f(jpg);
    f.open(QIODevice::ReadOnly);
    const QByteArray good = f.readAll();
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile out(dir + "/" + name);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return (dir + "/" + name).toStdString();
    };
    dialogs.pictures = {bmp.toStdString(), jpg.toStdString(),
                        write("cortada.jpg", good.left(good.size() / 2)),
                        write("vazia.bmp", {}),
                        write("lixo.jpg", QByteArray(500, '\x7f')),
                        write("texto.png", "nada"),
                        (dir + "/nao-existe.jpg").toStdString()};
}

// A crash names the seed, the action and where it happened before the program goes.
void OnCrash(int sig)
{
    std::fprintf(stderr, "random-use: crash (signal %d) at action %ld: %s\n", sig, actionNo.load(),
                 lastActionCopy);
    void* frames[64];
    // Writes straight to descriptor 2 without asking for memory, which matters when the heap
    // itself may be broken.
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    // The default action is put back before the signal is raised again, so the process ends by
    // that signal and its parent can see it, instead of coming back to this handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::uint64_t seed = 1;
    long actions = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose")
            verbose = true;
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--hang-seconds" && i + 1 < argc)
            hangSeconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--actions" && i + 1 < argc)
            actions = std::strtol(argv[++i], nullptr, 10);
        else
            dbFile = a;
    }
    if (dbFile.empty()) {
        std::fprintf(stderr, "usage: random-use [--seed N] [--actions K] [--hang-seconds S] [--verbose] DBFILE\n");
        return 2;
    }
    rng.seed(seed);
    // SIGABRT is in the list because failed assertions and exceptions nobody catches end in it.
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(sig, OnCrash);

    QApplication qt(argc, argv);
    // Holds the photos and the normal exports; its destructor removes it when main returns, but
    // not after a crash or a hang.
    QTemporaryDir work;
    TRandomMessages messages;
    TRandomDialogs dialogs;
    TRecordingWebService web;
    TMemoryClipboard clipboard;
    WritePictures(work.path(), dialogs);
    QDir().mkpath(work.path() + "/saidas");
    dialogs.exportDir = (work.path() + "/saidas").toStdString();
    {
        // An ordinary file that the first unwritable path uses as if it were a folder, so nothing
        // can be created below it.
        QFile plain(work.path() + "/arquivo");
        plain.open(QIODevice::WriteOnly);
    }
    dialogs.unwritable = {(work.path() + "/arquivo/ficha.pdf").toStdString(),
                          (work.path() + "/nao-existe/ficha.html").toStdString(),
                          "/proc/version/ficha.rtf", ""};
    // The guards come after the objects they install, so they are destroyed first and no slot
    // points to an object already gone. They stand before StartApplication() so that a box shown
    // during the start is answered too.
    TMessageServiceGuard messageGuard(&messages);
    TServiceSlot<IDialogService>::Guard dialogGuard(DialogServiceSlot(), &dialogs);
    TServiceSlot<IWebService>::Guard webGuard(WebServiceSlot(), &web);
    TServiceSlot<IClipboardService>::Guard clipboardGuard(ClipboardSlot(), &clipboard);

    // The watchdog: no step for 5 s is a hang.
    heartbeat = NowMs();
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Looks about every 200 ms, so a hang is reported up to that much after the limit.
            if (!finished && NowMs() - heartbeat > hangSeconds * 1000LL) {
                std::fprintf(stderr, "random-use: seed %llu: hang over %d s at action %ld: %s\n",
                             static_cast<unsigned long long>(seed), hangSeconds, actionNo.load(), lastActionCopy);
                // The main thread is stuck, so nothing can be wound up in order: _Exit leaves at
                // once without destructors. Status 3 tells a hang from findings (1) and from a
                // wrong call or an unusable file (2).
                std::_Exit(3);
            }
        }
    });

    StartApplication();

    TModel model;
    std::string integrity;
    // Read before the program opens the file, so rows no window ever shows must also be there,
    // unchanged, at the end. A file that does not exist gives no rows, as opening read-only does
    // not create it.
    const auto initial = ReadFile(dbFile, integrity);
    for (const auto& [key, record] : initial)
        model.saved[key] = record;

    int status = 0;
    int restarts = 0;
    {
        std::unique_ptr<TCatalogue> store;
        try {
            store = std::make_unique<TCatalogue>(dbFile);
            SetCurrentCatalogue(store.get());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "random-use: cannot open %s: %s\n", dbFile.c_str(), e.what());
            // The thread has to be joined before main returns, because destroying a std::thread
            // that is still running ends the program.
            finished = true;
            watchdog.join();
            return 2;
        }
        // Made once, outside the loop, so the count of actions goes on over the restarts instead
        // of beginning again.
        TDriver driver(actions, model);
        // Closing the main window ends the program; the user starts it again.
        while (!driver.Done()) {
            Application().ResetTerminated();
            Application().CreateForm(Princ);
            CreateReportForms(Application().Root(), store.get());
            Princ->Show();
            driver.Start();
            while (!driver.Done() && !Application().Terminated())
                Application().HandleMessage();
            Note("program ends");
            // Previews are closed and their posted events delivered before the forms behind them
            // are destroyed.
            for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
                w->Close();
            QCoreApplication::sendPostedEvents();
            Application().DestroyForms();
            // A new process starts with no window open.
            JanelasAbertas.fill(false);
            // UsableWidgets() and the driver test these globals for null before using them; an old
            // address would pass that test after the forms are destroyed.
            Princ = nullptr;
            Sobre = nullptr;
            Cyber = nullptr;
            CadEmpresa = nullptr;
            CadProdutos = nullptr;
            CadRepresentantes = nullptr;
            GeraRpt = nullptr;
            // Counts the first start too, which is why the summary calls it "starts".
            ++restarts;
        }
        // Taken back before the block ends, since store is destroyed there.
        SetCurrentCatalogue(nullptr);
    }
    XpExportStop();
    finished = true;
    watchdog.join();

    std::string check;
    // Read after the catalogue object is gone, so the checks see what is really in the file and
    // not what the program still held.
    const auto stored = ReadFile(dbFile, check);
    if (check != "ok")
        findings.push_back("integrity_check: " + check);
    for (const auto& [key, record] : model.saved) {
        if (model.inDoubt.count(key))
            continue;
        const auto it = stored.find(key);
        if (it == stored.end())
            findings.push_back("product " + std::to_string(key) + " shown as saved is missing");
        else if (!Matches(it->second, record))
            findings.push_back("product " + std::to_string(key) + " differs from what was shown as saved");
    }
    for (const std::int64_t key : model.deleted)
        if (stored.count(key))
            findings.push_back("product " + std::to_string(key) + " deleted but still stored");
    long unexplained = 0;
    for (const auto& [key, record] : stored)
        if (!model.saved.count(key) && !model.inDoubt.count(key))
            ++unexplained;
    // Each new record whose window closed with changes pending may account for one unknown row.
    // With two of them, two such rows pass and a third is a finding.
    if (unexplained > model.doubtfulRecords)
        findings.push_back(std::to_string(unexplained) + " products stored that no window showed as saved");

    std::printf("random-use: seed %llu, %ld actions, %ld messages, %ld changes and %zu deletions seen saved, "
                "%d starts, %zu products stored, %zu findings\n",
                static_cast<unsigned long long>(seed), actions, messages.shown, model.changes,
                model.deleted.size(), restarts, stored.size(), findings.size());
    for (const std::string& f : findings)
        std::fprintf(stderr, "random-use: seed %llu: %s\n", static_cast<unsigned long long>(seed), f.c_str());
    status = findings.empty() ? 0 : 1;
    return status;
}
