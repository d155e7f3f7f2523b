// Shortcut keys and their routing, action links, menus, and the hint and tooltip rules.
#include "ui_testing.h"

#include "ui/actions/actions.h"
#include "ui/actions/hints.h"
#include "ui/actions/menus.h"
#include "ui/actions/router.h"
#include "ui/actions/shortcut.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/stdctrls.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

// Each pair is checked from code to text and back. 16453 is 16384 for Ctrl plus 69 for E, and
// 16466 ends in 82 for R. F5 is written as vk::F1 + 4 because the function keys have consecutive
// codes.
TEST(ShortCuts, TextAndCodesAgreeBothWays)
{
    struct Case {
        TShortCut code;
        const char* text;
    };
    const Case cases[] = {
        {16453, "Ctrl+E"}, {16466, "Ctrl+R"}, {vk::F1, "F1"}, {scAlt | vk::Insert, "Alt+Ins"},
        {scAlt | vk::Delete, "Alt+Del"}, {scAlt | vk::Up, "Alt+Up"}, {scShift | scCtrl | (vk::F1 + 4), "Shift+Ctrl+F5"},
        {vk::Next, "PgDn"}, {vk::Escape, "Esc"}, {vk::Add, "+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.code), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
    }
    // Reading ignores letter case. A modifier without a key and an unknown name both give 0, the
    // code for no shortcut, which is written back as empty text.
    EXPECT_EQ(TextToShortCut("ctrl+e"), 16453);
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Banana"), 0);
    EXPECT_EQ(ShortCutToText(0), "");
}

TEST(ShortCuts, KeyPressesSpellTheirShortCut)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        TShortCut expected;
    };
    // A modifier pressed alone gives 0, so holding Ctrl on the way to Ctrl+R matches nothing yet.
    const Case cases[] = {
        {Qt::Key_R, Qt::ControlModifier, 16466},
        {Qt::Key_F1, Qt::NoModifier, vk::F1},
        {Qt::Key_Insert, Qt::AltModifier, scAlt | vk::Insert},
        {Qt::Key_Plus, Qt::ShiftModifier, vk::Add}, // "+" needs Shift on most layouts
        {Qt::Key_Control, Qt::ControlModifier, 0},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(ShortCutOf(e), c.expected) << c.key;
    }
}

TEST(Hints, TheBarSplitsShortAndLong)
{
    struct Case {
        const char* hint;
        const char* shortPart;
        const char* longPart;
    };
    // Only the first bar splits, so "a|b|c" keeps "b|c" as its long part. Text without a bar
    // serves as both parts, and a leading bar leaves the short part empty.
    const Case cases[] = {
        {"Cadastro da Empresa|Alteração dos dados", "Cadastro da Empresa", "Alteração dos dados"},
        {"|Só na linha de status", "", "Só na linha de status"},
        {"Os dois", "Os dois", "Os dois"},
        {"", "", ""},
        {"a|b|c", "a", "b|c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetShortHint(c.hint), c.shortPart) << c.hint;
        EXPECT_EQ(GetLongHint(c.hint), c.longPart) << c.hint;
    }
}

namespace {

// A main form with a menu and an action list as the shell has them, and a child form.
struct Routing {
    Routing()
    {
        auto* main = env.main;
        menu = new TMainMenu(main);
        auto* top = new TMenuItem(main);
        top->SetCaption("&Cadastro");
        menu->Items()->Add(top);
        auto* reports = new TMenuItem(main);
        reports->SetCaption("&Imprimir");
        menu->Items()->Add(reports);
        list = new TActionList(main);
        // With `handler` false the action has a key but no OnExecute. The handlers count under the
        // action's name, so `runs` shows which action took a key and how often.
        auto action = [&](const char* name, const char* key, bool handler) {
            auto* a = new TAction(main);
            a->SetName(name);
            a->SetCaption(name);
            a->SetShortCut(TextToShortCut(key));
            if (handler)
                a->SetOnExecute(TNotifyEvent::Free([this, name](TObject*) { ++runs[name]; }));
            a->SetActionList(list);
            return a;
        };
        // Two actions share Ctrl+R. ActCadRepresentantes sits on a hidden item of the first top
        // menu and ActRelGerar on a visible item of the second, while the action list holds both.
        // The counter that moves tells which one the search met first.
        actRep = action("ActCadRepresentantes", "Ctrl+R", true);
        actLista = action("ActRelListaProdutos", "Ctrl+L", false);
        actGerar = action("ActRelGerar", "Ctrl+R", true);
        actSobre = action("ActSobre", "F1", true);
        hiddenRep = new TMenuItem(main);
        hiddenRep->SetAction(actRep);
        hiddenRep->SetVisible(false);
        top->Add(hiddenRep);
        gerar = new TMenuItem(main);
        gerar->SetAction(actGerar);
        reports->Add(gerar);
        main->SetMenu(menu);

        child = new TForm(Application().Root());
        child->SetFormStyle(fsMDIChild);
        edit = new TEdit(child);
        edit->SetParent(child);
        child->Show();
        edit->SetFocus();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The key goes to the edit box in the child form, so a shortcut of the main form runs only
        // if the routing carries it there.
        QTest::keyClick(edit->Widget(), Qt::Key(key), mods);
    }
    // Declared first, so the main form exists before the constructor's body uses it, and destroyed
    // last. The pointers below are not freed here, because the components have a form or the
    // application's root as owner.
    TUiTestEnvironment env;
    TMainMenu* menu;
    TActionList* list;
    TAction *actRep, *actLista, *actGerar, *actSobre;
    TMenuItem *hiddenRep, *gerar;
    TForm* child;
    TEdit* edit;
    std::map<std::string, int> runs;
};

} // namespace

TEST(Routing, TheHiddenMenuItemTakesCtrlRBeforeTheLaterMenuItemAndTheActionList)
{
    Routing r;
    r.Key(Qt::Key_R, Qt::ControlModifier);
    r.Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(r.runs["ActCadRepresentantes"], 2);
    EXPECT_EQ(r.runs["ActRelGerar"], 0);
    // The later menu item shows the key beside its caption all the same.
    EXPECT_EQ(r.gerar->QtAction()->text(), "ActRelGerar\tCtrl+R");
    EXPECT_FALSE(r.hiddenRep->QtAction()->isVisible());
}

TEST(Routing, AnActionWithoutHandlerTakesNothingAndF1WorksFromAChild)
{
    Routing r;
    r.Key(Qt::Key_L, Qt::ControlModifier);
    r.Key(Qt::Key_F1);
    EXPECT_EQ(r.runs["ActSobre"], 1);
    // `runs` also gains an entry when [] asks for a name it lacks. Reading another name above this
    // line would make the size 2 even though nothing else ran.
    EXPECT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.edit->Text(), "") << "no key reached the edit box as text";
}

TEST(Routing, ADisabledMenuItemStillTakesItsKeyButIsNotClicked)
{
    Routing r;
    // The item is disabled, not its action. If the search passed over it, the later menu item with
    // the same Ctrl+R would run ActRelGerar; 0 in both counters shows that the key stopped here.
    r.hiddenRep->SetEnabled(false);
    r.Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(r.runs["ActCadRepresentantes"], 0);
    EXPECT_EQ(r.runs["ActRelGerar"], 0);
}

// F1 belongs both to an action in the child's list and to ActSobre of the main form. A disabled
// action in a list gives the key up, unlike a disabled menu item, which keeps it from those that
// follow.
TEST(Routing, TheFocusedFormsOwnListComesBeforeTheMainForms)
{
    Routing r;
    auto* childList = new TActionList(r.child);
    auto* mine = new TAction(r.child);
    int mineRuns = 0;
    mine->SetShortCut(TextToShortCut("F1"));
    mine->SetOnExecute(TNotifyEvent::Free([&](TObject*) { ++mineRuns; }));
    mine->SetActionList(childList);
    r.Key(Qt::Key_F1);
    EXPECT_EQ(mineRuns, 1);
    EXPECT_EQ(r.runs["ActSobre"], 0);
    // Disabled, it lets the key on to the main form.
    mine->SetEnabled(false);
    r.Key(Qt::Key_F1);
    EXPECT_EQ(r.runs["ActSobre"], 1);
}

TEST(Routing, PopupMenusOfTheFocusedControlAndItsParentsComeFirstInnermostFirst)
{
    Routing r;
    std::vector<std::string> clicked;
    auto popup = [&](TControl* on, const char* name) {
        auto* menu = new TPopupMenu(r.child);
        auto* item = new TMenuItem(r.child);
        item->SetShortCut(TextToShortCut("F1"));
        // `name` is captured by value because the helper has returned by the time the item is
        // clicked; `clicked` outlives the presses and is taken by reference.
        item->SetOnClick(TNotifyEvent::Free([&clicked, name](TObject*) { clicked.push_back(name); }));
        menu->Items()->Add(item);
        on->SetPopupMenu(menu);
    };
    // With a menu on the form alone, F1 climbs from the edit box to its parent. Once the edit box
    // has a menu too, that one answers first. Two presses leave two entries, so one press never
    // clicks both menus.
    popup(r.child, "form");
    r.Key(Qt::Key_F1);
    popup(r.edit, "edit");
    r.Key(Qt::Key_F1);
    EXPECT_EQ(clicked, (std::vector<std::string>{"form", "edit"}));
    EXPECT_EQ(r.runs["ActSobre"], 0);
}

TEST(Routing, QtIsToldTheKeyIsOursBeforeItsOwnShortcuts)
{
    Routing r;
    // Qt sends ShortcutOverride before it matches its own shortcuts, and a widget that accepts it
    // gets the key as an ordinary press. Ctrl+L is not claimed, since its action has no handler.
    QKeyEvent ours(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    QKeyEvent notOurs(QEvent::ShortcutOverride, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(WouldRouteKey(r.edit->Widget(), &ours));
    EXPECT_FALSE(WouldRouteKey(r.edit->Widget(), &notOurs));
    EXPECT_TRUE(r.runs.empty()) << "asking runs nothing";
}

TEST(ActionLinks, ClientsFollowTheActionExceptWhatTheySetThemselves)
{
    TUiTestEnvironment env;
    auto* a = new TAction(env.main);
    a->SetCaption("&Produtos");
    a->SetHint("Cadastro de Produtos|Registro dos produtos");
    a->SetShortCut(TextToShortCut("Ctrl+P"));
    auto* item = new TMenuItem(env.main);
    auto* top = new TMenuItem(env.main);
    top->Add(item);
    auto* menu = new TMainMenu(env.main);
    menu->Items()->Add(top);
    // Set before the link is made, so the item already has a Visible of its own when the action's
    // values arrive.
    item->SetVisible(false);
    item->SetAction(a);
    EXPECT_EQ(item->Caption(), "&Produtos");
    EXPECT_EQ(item->Hint(), a->Hint());
    EXPECT_FALSE(item->Visible()) << "its own Visible stays";
    a->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(item->QtAction()->isEnabled());
    // Qt shows what follows a tab in an action's text as the shortcut column, which is how the key
    // appears beside the caption.
    EXPECT_EQ(item->QtAction()->text(), "&Produtos\tCtrl+P");
    // Deleting the action has to clear the item's link, or the item would be left pointing at
    // freed memory.
    delete a;
    EXPECT_EQ(item->Action(), nullptr);
}

TEST(ActionLinks, AToolButtonKeepsWhatItSetItselfWhenItsActionChanges)
{
    struct Case {
        const char* what;
        std::function<void(TToolButton*)> setOwn;
        std::function<void(TAction*)> changeAction;
        std::function<bool(TToolButton*)> kept;
    };
    // In the last two rows the caption changes as well, so the button surely gets an update from
    // the action, even if setting true on a value that is already true counts as no change.
    const Case cases[] = {
        {"caption", [](TToolButton* b) { b->SetCaption("Meu"); },
         [](TAction* a) { a->SetCaption("&Outro"); }, [](TToolButton* b) { return b->Caption() == "Meu"; }},
        {"hint", [](TToolButton* b) { b->SetHint("Minha dica"); },
         [](TAction* a) { a->SetHint("Outra|Longa"); }, [](TToolButton* b) { return b->Hint() == "Minha dica"; }},
        {"enabled", [](TToolButton* b) { b->SetEnabled(false); },
         [](TAction* a) { a->SetEnabled(true); a->SetCaption("x"); }, [](TToolButton* b) { return !b->Enabled(); }},
        {"visible", [](TToolButton* b) { b->SetVisible(false); },
         [](TAction* a) { a->SetVisible(true); a->SetCaption("x"); }, [](TToolButton* b) { return !b->Visible(); }},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh button, because a property once set on the button no longer
        // follows the action.
        TUiTestEnvironment env;
        auto* a = new TAction(env.main);
        a->SetCaption("&Produtos");
        a->SetHint("Cadastro de Produtos|Registro dos produtos");
        auto* bar = new TToolBar(env.main);
        bar->SetParent(env.main);
        auto* button = new TToolButton(env.main);
        button->SetParent(bar);
        button->SetAction(a);
        EXPECT_EQ(button->Caption(), "&Produtos") << c.what;
        c.setOwn(button);
        c.changeAction(a);
        EXPECT_TRUE(c.kept(button)) << c.what << " set on the button stays";
        // The caption row is left out because there the button's own text has to differ. In the
        // other rows the caption was never set on the button, so it must match the action's, "x"
        // for instance in the enabled row.
        if (std::string(c.what) != "caption")
            EXPECT_EQ(button->Caption(), a->Caption()) << c.what << ": the rest still follows";
    }
}

TEST(HintRouting, TheLongHintUnderTheMouseOrOfTheNearestParentReachesPanelZero)
{
    TUiTestEnvironment env;
    auto* panel = new TLabel(env.main);
    panel->SetParent(env.main);
    panel->SetBounds(10, 10, 100, 20);
    panel->SetHint("Curta|Longa do rótulo");
    panel->SetEnabled(false); // disabled controls show their hint too
    env.main->SetShowHint(false); // and windows whose tooltips are off
    QCoreApplication::processEvents();
    EXPECT_EQ(LongHintAt(panel->Widget()), "Longa do rótulo");
    Application().SetHint(LongHintAt(panel->Widget()));
    EXPECT_EQ(Application().StatusText(), "Longa do rótulo");

    // What a handler writes stays until the hint next changes.
    Application().SetStatusText("Modo de Visualização.");
    // The hint already holds this text, so setting it again is no change and the handler's text
    // stays. The empty hint below does differ, and it clears the panel.
    Application().SetHint("Longa do rótulo");
    EXPECT_EQ(Application().StatusText(), "Modo de Visualização.");
    Application().SetHint("");
    EXPECT_EQ(Application().StatusText(), "");
}

TEST(HintRouting, TheMouseOverAControlAtIdleSetsTheHint)
{
    TUiTestEnvironment env;
    env.main->Widget()->activateWindow();
    auto* label = new TLabel(env.main);
    label->SetParent(env.main);
    label->SetBounds(20, 20, 120, 20);
    label->SetHint("|Passe o mouse aqui");
    QCoreApplication::processEvents();
    int changes = 0;
    Application().SetOnHint(TNotifyEvent::Free([&](TObject*) { ++changes; }));
    QCursor::setPos(label->Widget()->mapToGlobal(QPoint(5, 5)));
    Application().Idle();
    // Without a real pointer position the application cannot find the label under the mouse, so
    // the test skips instead of failing.
    if (QApplication::widgetAt(QCursor::pos()) != label->Widget())
        GTEST_SKIP() << "this platform has no pointer position";
    EXPECT_EQ(Application().Hint(), "Passe o mouse aqui");
    EXPECT_EQ(Application().StatusText(), "Passe o mouse aqui");
    // The pointer has not moved, so this pass finds the same hint and must not fire the event
    // again.
    Application().Idle();
    EXPECT_EQ(changes, 1) << "only a change fires the event";
    Application().SetOnHint(nullptr);
}

TEST(HintRouting, AHighlightedMenuItemsLongHintBecomesTheHint)
{
    TUiTestEnvironment env;
    auto* menu = new TPopupMenu(env.main);
    auto* item = new TMenuItem(env.main);
    item->SetCaption("&Importar...");
    item->SetHint("|Abre um arquivo BMP");
    menu->Items()->Add(item);
    // Emits the signal Qt sends when an item is highlighted, so no menu has to open on screen.
    emit menu->QtMenu()->hovered(item->QtAction());
    EXPECT_EQ(Application().Hint(), "Abre um arquivo BMP");
    EXPECT_EQ(Application().StatusText(), "Abre um arquivo BMP");
}

TEST(Tooltips, TheShortHintShowsOnlyWhereTooltipsAreOn)
{
    TUiTestEnvironment env;
    auto* label = new TLabel(env.main);
    label->SetParent(env.main);
    label->SetHint("Dica curta|Dica longa");
    struct Case {
        bool formShowHint;
        bool ownShowHint;
        bool own;
        const char* tip;
    };
    // Where `own` is false the label follows the form and `ownShowHint` is not used. The last row
    // shows that the label's own switch wins even when it turns off what the form turns on.
    const Case cases[] = {
        {true, false, false, "Dica curta"}, // from the form
        {false, false, false, ""},
        {false, true, true, "Dica curta"},  // its own switch
        {true, false, true, ""},
    };
    for (const Case& c : cases) {
        env.main->SetShowHint(c.formShowHint);
        label->SetParentShowHint(!c.own);
        if (c.own)
            label->SetShowHint(c.ownShowHint);
        EXPECT_EQ(ToolTipOf(label), c.tip) << c.formShowHint << c.own;
    }
    // A hint that begins with the bar has no tooltip.
    env.main->SetShowHint(true);
    // The last row left the label with its own switch off. It has to follow the form again here,
    // or the empty tooltip would come from that switch and not from the leading bar.
    label->SetParentShowHint(true);
    label->SetHint("|Só na linha de status");
    EXPECT_EQ(ToolTipOf(label), "");
    // Qt's own tooltip never comes: the request is always taken.
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), label->Widget()->mapToGlobal(QPoint(1, 1)));
    EXPECT_TRUE(HandleToolTipEvent(label->Widget(), &e));
}
