// Forms made by CreateForm from a form description, as the windows are: the reference,
// the main form, visibility at the end of creation, failures, closing, default and cancel
// buttons, tab order, placement in the MDI frame, and the child-window registry.
#include "ui_testing.h"

#include "base/errors.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TProbeForm;
// CreateForm fills this reference, and the probe's constructor reads it back. It has to be a
// global because a constructor has no other way to see the caller's variable. After a form may
// have been freed, the tests ask its Liveness handle before touching this pointer.
TProbeForm* Probe = nullptr;

// Kept outside the form so that the results can still be read when the constructor threw or the
// form has been freed. The flags and closeAction are inputs a test sets beforehand; the rest is
// written by the form.
struct ProbeLog {
    TProbeForm* seenInConstructor = nullptr;
    int created = 0, closed = 0, ok = 0, cancel = 0;
    bool failConstructor = false, failCreate = false;
    TCloseAction closeAction = caFree;
    TCloseAction offered = caNone;
} g_log;

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* owner) : TForm(owner)
    {
        // Takes the reference as it stands while construction is still running. It equals the
        // finished form only if CreateForm assigned the reference before this body ran.
        g_log.seenInConstructor = Probe;
        if (g_log.failConstructor)
            throw EInvalidOperation("sem memória");
        // The tests call none of these handlers themselves. They are published by name, and the
        // counts in g_log show whether an event reached them.
        PublishMethod("FormCreate", &TProbeForm::FormCreate);
        PublishMethod("FormClose", &TProbeForm::FormClose);
        PublishMethod("ButOKClick", &TProbeForm::ButOKClick);
        PublishMethod("CancelarClick", &TProbeForm::CancelarClick);
    }
    AnsiString ClassName() const override { return "TProbeForm"; }
    AnsiString FormResource() const override { return ":/tests/probe.form"; }
    void BindComponents() override
    {
        // Looks the components up by name and keeps typed pointers to them. The tests use these
        // pointers without a null check once CreateForm has returned.
        EditNome = RequireComponent<TEdit>(this, "EditNome");
        ButOK = RequireComponent<TButton>(this, "ButOK");
        ToolBar1 = RequireComponent<TToolBar>(this, "ToolBar1");
    }
    void FormCreate(TObject*)
    {
        ++g_log.created;
        // Counted before the throw, so a failing handler still shows up in created.
        if (g_log.failCreate)
            throw EInvalidOperation("falhou na criação");
    }
    void FormClose(TObject*, TCloseAction& action)
    {
        ++g_log.closed;
        // The incoming action must be saved before the next line overwrites it: it is the default
        // that Close chose, which the close test compares with its table.
        g_log.offered = action;
        action = g_log.closeAction;
    }
    void ButOKClick(TObject*) { ++g_log.ok; }
    void CancelarClick(TObject*) { ++g_log.cancel; }

    TEdit* EditNome = nullptr;
    TButton* ButOK = nullptr;
    TToolBar* ToolBar1 = nullptr;
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = ProbeLog();
        Probe = nullptr;
        // The flags are global to the program, so one left set by an earlier test would make its
        // window count as open here.
        JanelasAbertas.fill(false);
        RegisterComponentClass<TProbeForm>("TProbeForm");
    }
    // A new fixture object is built for each test, and its members exist before SetUp runs. Every
    // test therefore starts with its own main form and its own list of shown messages.
    TUiTestEnvironment env;
};

} // namespace

TEST_F(FormsTest, CreateFormAssignsTheReferenceFirstReadsTheFormAndShowsItAtTheEnd)
{
    Application().CreateForm(Probe);
    ASSERT_NE(Probe, nullptr);
    EXPECT_EQ(g_log.seenInConstructor, Probe);
    EXPECT_EQ(g_log.created, 1);
    EXPECT_EQ(Probe->Caption(), "Sonda");
    EXPECT_EQ(Probe->ClientWidth(), 300);
    EXPECT_EQ(Probe->ClientHeight(), 200);
    EXPECT_TRUE(Probe->Showing());
    EXPECT_EQ(Probe->FormStyle(), fsMDIChild);
    EXPECT_EQ(Probe->SubWindow()->mdiArea(), env.main->MdiArea());
    // Another form's components are reached by name through the application.
    EXPECT_EQ(Probe->ToolBar1->Images(), env.main->ImageNaveg);
    // The nested edit box sits on its panel.
    auto* inner = dynamic_cast<TEdit*>(Probe->FindComponent("EditDentro"));
    // The cast gives null both for a missing name and for a component of another class, so the
    // test stops here before using it.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Parent(), Probe->FindComponent("Panel1"));
    EXPECT_EQ(inner->Widget()->parentWidget(), inner->Parent()->ClientWidget());
    // The main form stays the stand-in: the first form made.
    EXPECT_EQ(Application().MainForm(), env.main);
}

TEST_F(FormsTest, AFailedConstructionClearsTheReferenceAndPropagates)
{
    // The throw comes after the reference was already assigned, so CreateForm has to set it back
    // to null. The zero child count shows that no half-made window stays in the frame.
    g_log.failConstructor = true;
    EXPECT_THROW(Application().CreateForm(Probe), EInvalidOperation);
    EXPECT_EQ(Probe, nullptr);
    EXPECT_EQ(env.main->MDIChildCount(), 0);
}

TEST_F(FormsTest, AnErrorInTheCreationHandlerIsShownAndTheFormIsStillCompleted)
{
    // Unlike an exception from the constructor, one from the creation handler does not leave
    // CreateForm. It becomes an error message, and the form ends up showing all the same.
    g_log.failCreate = true;
    Application().CreateForm(Probe);
    ASSERT_NE(Probe, nullptr);
    EXPECT_TRUE(Probe->Showing());
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, "falhou na criação");
    EXPECT_EQ(env.messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(env.messages.shown[0].caption, "Mercalis");
}

TEST_F(FormsTest, AnMdiChildNeedsAnMdiFrame)
{
    // The probe is an MDI child by its description, so without a main form it has no frame to be
    // placed in. The reference must be null again after this failure too.
    Application().SetMainForm(nullptr);
    EXPECT_THROW(Application().CreateForm(Probe), Exception);
    EXPECT_EQ(Probe, nullptr);
}

TEST_F(FormsTest, CloseTakesTheDefaultActionHandsItToOnCloseAndActsOnIt)
{
    // The field offered is the action Close passes to the handler, and answer is what the handler
    // puts in its place. The last three fields describe the form once posted events have run.
    struct Case {
        const char* what;
        TBorderIcons icons;
        TCloseAction answer;
        TCloseAction offered;
        bool existsAfter;
        TWindowState state;
        bool showing;
    };
    // The answer decides the outcome, whatever was offered. In the "free" row caNone is offered
    // and caFree answered, so the form is gone; that row's state and showing are not compared, as
    // there is no form left to ask.
    const Case cases[] = {
        {"minimise box: minimise is offered", {biSystemMenu, biMinimize}, caMinimize, caMinimize, true, wsMinimized, true},
        {"no minimise box: nothing is offered", {biSystemMenu}, caNone, caNone, true, wsNormal, true},
        {"free", {biSystemMenu}, caFree, caNone, false, wsNormal, false},
        {"hide", {biSystemMenu}, caHide, caNone, true, wsNormal, false},
    };
    for (const Case& c : cases) {
        g_log = ProbeLog();
        g_log.closeAction = c.answer;
        Application().CreateForm(Probe);
        Probe->SetBorderIcons(c.icons);
        // A handle that expires with the form, so the test can tell whether it was freed without
        // touching Probe.
        const auto alive = Probe->Liveness();
        Probe->Close();
        EXPECT_EQ(g_log.offered, c.offered) << c.what;
        // Freeing is a posted event, so existence can be judged only after this. The offered
        // action was recorded inside Close and is checked before it.
        DeliverPostedEvents();
        EXPECT_EQ(!alive.expired(), c.existsAfter) << c.what;
        if (!alive.expired()) {
            EXPECT_EQ(Probe->WindowState(), c.state) << c.what;
            EXPECT_EQ(Probe->Showing(), c.showing) << c.what;
            // Only the caFree answer removes the form. The others leave it alive, and it must go
            // before the next round makes a new one in the same reference.
            delete Probe;
        }
    }
}

TEST_F(FormsTest, TheFreeingWaitsForTheCurrentEvent)
{
    Application().CreateForm(Probe);
    const auto alive = Probe->Liveness();
    Probe->Close();
    EXPECT_FALSE(alive.expired()) << "still there while the handler that closed it runs";
    // With the default answer caFree the form is hidden at once, while the object itself lives
    // until the posted events are delivered.
    EXPECT_FALSE(Probe->Showing());
    DeliverPostedEvents();
    EXPECT_TRUE(alive.expired());
}

TEST_F(FormsTest, ClosingTheMainFormTerminatesTheApplication)
{
    env.main->Close();
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(env.main->Showing());
}

TEST_F(FormsTest, EnterAndEscClickTheDefaultAndCancelButtonsWhileTheyCanBeUsed)
{
    Application().CreateForm(Probe);
    // The keys go to the edit box, not to the buttons, so each click counted comes from the form
    // passing Enter or Esc on to its default or cancel button.
    Probe->EditNome->SetFocus();
    auto* cancel = dynamic_cast<TButton*>(Probe->FindComponent("Cancelar"));
    QTest::keyClick(Probe->EditNome->Widget(), Qt::Key_Return);
    QTest::keyClick(Probe->EditNome->Widget(), Qt::Key_Escape);
    EXPECT_EQ(g_log.ok, 1);
    EXPECT_EQ(g_log.cancel, 1);

    Probe->ButOK->SetEnabled(false);
    cancel->SetEnabled(false);
    QTest::keyClick(Probe->EditNome->Widget(), Qt::Key_Return);
    QTest::keyClick(Probe->EditNome->Widget(), Qt::Key_Escape);
    EXPECT_EQ(g_log.ok, 1) << "a disabled default button answers no key";
    EXPECT_EQ(g_log.cancel, 1);

    // A focused button takes Enter itself.
    cancel->SetEnabled(true);
    cancel->SetFocus();
    QTest::keyClick(cancel->Widget(), Qt::Key_Return);
    // Enter on the focused cancel button raises its own count from 1 to 2, and the default button
    // stays at 1.
    EXPECT_EQ(g_log.cancel, 2);
    EXPECT_EQ(g_log.ok, 1);
}

TEST_F(FormsTest, TabVisitsTheControlsInTabOrderContainersFirstInTheirPlace)
{
    Application().CreateForm(Probe);
    std::vector<AnsiString> names;
    for (TControl* c : Probe->TabList())
        names.push_back(c->Name());
    // EditDentro comes first because its panel stands first in the order. The panel and the tool
    // bar are not in the list themselves.
    EXPECT_EQ(names, (std::vector<AnsiString>{"EditDentro", "EditNome", "ButOK", "Cancelar"}));

    Probe->EditNome->SetFocus();
    QTest::keyClick(Probe->EditNome->Widget(), Qt::Key_Tab);
    EXPECT_TRUE(Probe->ButOK->Focused());
    QTest::keyClick(Probe->ButOK->Widget(), Qt::Key_Backtab);
    EXPECT_TRUE(Probe->EditNome->Focused());
}

TEST_F(FormsTest, AltWithALabelsAccessKeyFocusesItsControlWhichTheLabelNames)
{
    Application().CreateForm(Probe);
    EXPECT_EQ(Probe->EditNome->Widget()->accessibleName(), "Nome");
    // Focus is put elsewhere first, so that finding it on the edit box afterwards can only come
    // from Alt+N.
    Probe->ButOK->SetFocus();
    QTest::keyClick(Probe->ButOK->Widget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(Probe->EditNome->Focused());
}

TEST_F(FormsTest, AChildsPositionIsInTheFramesClientAreaAndDefaultPlacesCascade)
{
    Application().CreateForm(Probe);
    // A negative position is taken as it is, leaving part of the child beyond the frame's left
    // edge.
    Probe->SetLeft(-20);
    Probe->SetTop(0);
    EXPECT_EQ(Probe->SubWindow()->pos(), QPoint(-20, 0));
    const QMargins m = Probe->NonClientMargins();
    // Width covers the whole window, while 300 is the client width from the description. With
    // margins of 4 on each side, for example, Width would be 308 and the inner widget still 300.
    EXPECT_EQ(Probe->Width(), 300 + m.left() + m.right());
    EXPECT_EQ(Probe->SubWindow()->widget()->width(), 300);

    // Two default-placed children: the second one caption further down and right.
    auto child = [] {
        auto* f = new TForm(Application().Root());
        f->SetFormStyle(fsMDIChild);
        f->SetPosition(poDefault);
        f->SetBorderStyle(bsSingle);
        f->Show();
        return f;
    };
    TForm* a = child();
    TForm* b = child();
    EXPECT_GT(b->Left(), a->Left());
    // The step must be the same across and down, whatever the caption height is.
    EXPECT_EQ(b->Left() - a->Left(), b->Top() - a->Top());
}

TEST_F(FormsTest, ShowBringsToFrontAndKeepsTheWindowState)
{
    TProbeForm* other = nullptr;
    Application().CreateForm(Probe);
    Application().CreateForm(other);
    EXPECT_EQ(env.main->ActiveMDIChild(), other);
    Probe->Show();
    EXPECT_EQ(env.main->ActiveMDIChild(), Probe);
    // Another window is shown in between, so the last Show has to bring this one back to the front
    // without returning it to normal size.
    Probe->SetWindowState(wsMaximized);
    other->Show();
    Probe->Show();
    EXPECT_EQ(Probe->WindowState(), wsMaximized);
}

TEST_F(FormsTest, TheRegistryReShowsAnOpenWindowAndMakesANewOneAfterClose)
{
    OpenOrShow(jaProdutos, Probe);
    // Kept to prove that later requests reuse the same object and do not merely fill the reference
    // again.
    TProbeForm* first = Probe;
    EXPECT_TRUE(JanelasAbertas[jaProdutos]);
    EXPECT_EQ(g_log.created, 1);

    struct Step {
        TWindowState before;
        TWindowState after;
    };
    // Showing an open window again changes only the minimised state, which goes back to normal; a
    // maximised window stays maximised.
    for (const Step s : {Step{wsNormal, wsNormal}, Step{wsMinimized, wsNormal}, Step{wsMaximized, wsMaximized}}) {
        Probe->SetWindowState(s.before);
        OpenOrShow(jaProdutos, Probe);
        EXPECT_EQ(Probe, first);
        EXPECT_EQ(Probe->WindowState(), s.after);
        EXPECT_EQ(env.main->ActiveMDIChild(), Probe);
    }
    EXPECT_EQ(g_log.created, 1) << "no second instance";

    // The close rule: freed, flag cleared; the next request makes a new window.
    Probe->SetOnClose(TCloseEvent::Free([](TObject*, TCloseAction& a) { CloseChild(jaProdutos, a); }));
    // The loop left the window maximised. It goes back to normal before it is moved, so that 77 is
    // the position of a normal window.
    Probe->SetWindowState(wsNormal);
    Probe->SetLeft(77);
    Probe->Close();
    // The flag is cleared within Close itself, before the posted freeing is delivered.
    EXPECT_FALSE(JanelasAbertas[jaProdutos]);
    DeliverPostedEvents();
    OpenOrShow(jaProdutos, Probe);
    EXPECT_EQ(g_log.created, 2);
    EXPECT_NE(Probe->Left(), 77) << "the new one comes from the stored layout";
}

TEST_F(FormsTest, AWindowThatFailsToBeMadeStaysUnregistered)
{
    // If the flag were set in spite of the failure, the next request would try to show a window
    // that does not exist.
    g_log.failConstructor = true;
    EXPECT_THROW(OpenOrShow(jaSobre, Probe), EInvalidOperation);
    EXPECT_FALSE(JanelasAbertas[jaSobre]);
    EXPECT_EQ(Probe, nullptr);
    g_log.failConstructor = false;
    g_log.failCreate = true;
    OpenOrShow(jaSobre, Probe);
    EXPECT_TRUE(JanelasAbertas[jaSobre]) << "a failing creation handler still registers";
    EXPECT_TRUE(Probe->Showing());
}
