// The shell as a user meets it: the main window's menu, tool bar, actions and status line,
// the keys, the about and credits windows, the previews under the hourglass, and closing.
#include "ui_testing.h"

#include "records/empresaunt.h"
#include "records/produnt.h"
#include "records/represunt.h"
#include "reports/gerarptunt.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "shell/Cyberunt.h"
#include "shell/Sobreunt.h"
#include "shell/maker.h"
#include "shell/princunt.h"
#include "ui/actions/hints.h"
#include "ui/app/registry.h"
#include "ui/preview.h"
#include "xpexport/settings.h"
#include "report/rl_export_filter.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The windows' texts are Windows-1252; this file is UTF-8.
AnsiString A(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

// Gives each test a fresh application with the main window and the report forms, reached through
// the same global pointers and open-window flags that the program uses. Those globals outlive a
// test, so TearDown has to put them back by hand.
class ShellTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so what is registered here is shared by the tests, while the
    // environment in SetUp is built anew for each one.
    static void SetUpTestSuite()
    {
        XpExportStart();
        InstallRelatoWindows();
    }
    void SetUp() override
    {
        env = std::make_unique<TUiTestEnvironment>(false);
        // FormCreate clears flags 1 to 7; flag 0 starts false with the program.
        JanelasAbertas.fill(true);
        // The other flags stay true until the main form is created, so the start-up test can tell
        // that FormCreate really cleared them and did not just find them false.
        JanelasAbertas[jaEmpresa] = false;
        // The main window has to be created before the report forms, because the application is
        // expected to take it as its main form.
        Application().CreateForm(Princ);
        CreateReportForms(Application().Root(), nullptr);
        Princ->Show();
        Princ->Widget()->activateWindow();
        // Keyboard focus and shortcuts depend on an active window, and activation arrives as an
        // event, so the tests must not start typing before it is there.
        PumpUntil([] { return Princ->Widget()->isActiveWindow(); });
    }
    void TearDown() override
    {
        // Previews are closed while the application they belong to still exists, before the
        // environment goes.
        for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
            w->Close();
        env.reset();
        // Flags and pointers are reset together. A flag left true beside a null or dangling
        // pointer would make the next test treat a window as open that no longer exists.
        JanelasAbertas.fill(false);
        Princ = nullptr;
        Sobre = nullptr;
        CadEmpresa = nullptr;
        CadProdutos = nullptr;
        CadRepresentantes = nullptr;
        GeraRpt = nullptr;
        Cyber = nullptr;
    }
    // A key as the user types it, wherever the focus is.
    static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Without a focused widget the key goes to the MDI area, which lies inside the main
        // window, so the window's shortcuts can still see it.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : Princ->MdiArea(), Qt::Key(key), mods);
    }
    std::unique_ptr<TUiTestEnvironment> env;
};

} // namespace

TEST_F(ShellTest, StartUpMakesTheMainWindowFirstThenTheReportForms)
{
    EXPECT_EQ(Application().MainForm(), Princ);
    EXPECT_NE(RptFichaProd, nullptr);
    EXPECT_NE(RptTimbrado, nullptr);
    EXPECT_EQ(ExportFilterLibrary().Count(), 10) << "the text and CSV writers after the pack's eight";
    // Starts at 1 because flag 0 was set false by the fixture and proves nothing about FormCreate.
    for (int i = 1; i < kJanelas; ++i)
        EXPECT_FALSE(JanelasAbertas[size_t(i)]) << i;
    EXPECT_EQ(Princ->Caption(), "Mercalis 1.1 - Kalvenor");
    EXPECT_EQ(QSize(Princ->Width(), Princ->Height()), QSize(716, 544));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the available area, whose left edge need not be 0 when a panel or another screen
    // lies beside it.
    EXPECT_EQ(Princ->Left(), screen.x() + (screen.width() - 716) / 2);
    EXPECT_EQ(Princ->FormStyle(), fsMDIForm);
    EXPECT_TRUE(Princ->ShowHint());
    EXPECT_EQ(Princ->StatusBar->PanelCount(), 1);
    EXPECT_EQ(Princ->StatusBar->Panel(0)->Width(), 440);
    EXPECT_EQ(Application().MainStatusBar(), Princ->StatusBar);
    EXPECT_EQ(Princ->ImageMenuPrinc->Count(), 13);
    EXPECT_EQ(Princ->ImageNaveg->Count(), 12);
    EXPECT_EQ(Application().MainImageList("ImageNaveg"), Princ->ImageNaveg);
    EXPECT_EQ(Princ->ImageNaveg->Pixmap(0).size(), QSize(16, 16));
    EXPECT_TRUE(Princ->ImageNaveg->Pixmap(0).hasAlphaChannel());
}

// A hint holds two texts split by a bar: the short one for the tooltip and the long one for the
// status line. Two rows carry Ctrl+R, and the product list has a key but no handler; the Ctrl+R
// test below depends on both.
TEST_F(ShellTest, TheNineActionsAreAsStored)
{
    struct Row {
        const char* name;
        const char* caption;
        const char* hint;
        int image;
        const char* key;
        bool handled;
    };
    const Row rows[] = {
        {"ActCadEmpresa", "&Empresa", "Cadastro da Empresa|Alteração dos dados da empresa para impressão nos relatórios", 0, "Ctrl+E", true},
        {"ActCadProdutos", "&Produtos", "Cadastro de Produtos|Registro dos produtos no banco de dados", 1, "Ctrl+P", true},
        {"ActCadRepresentantes", "&Representantes", "Cadastro de Representantes|Manutenção dos representantes", 2, "Ctrl+R", true},
        {"ActRelFichaProduto", "Fichas de Produtos (Todos)", "Ficha de Produto|Impressão da ficha de todos os produtos, um produto por página", 3, "Ctrl+F", true},
        {"ActRelListaProdutos", "Lista de Produtos", "Lista de Produtos|Impressão de listagem compacta de produtos", 3, "Ctrl+L", false},
        {"ActRelGerar", "Gerar Relatório...", "Gerar Relatório...|Abre janela com opções para geração de relatórios", 3, "Ctrl+R", true},
        {"ActFechar", "Fechar", "Fechar|Fecha o programa", 4, "", true},
        {"ActSobre", "Sobre...", "Sobre|Mostra informações sobre o Mercalis", 12, "F1", true},
        {"ActTimbrado", "Papel &Timbrado", "Papel Timbrado|Imprime folhas de papel timbrado da empresa", 6, "Ctrl+T", true},
    };
    // Must stop the test on failure, since the loop below indexes nine actions and nine rows
    // alike.
    ASSERT_EQ(Princ->ActionList1->ActionCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const Row& r = rows[i];
        TAction* a = Princ->ActionList1->Actions(i);
        EXPECT_EQ(a->Name(), r.name);
        EXPECT_EQ(a->Caption(), A(r.caption)) << r.name;
        EXPECT_EQ(a->Hint(), A(r.hint)) << r.name;
        EXPECT_EQ(a->ImageIndex(), r.image) << r.name;
        EXPECT_EQ(ShortCutToText(a->ShortCut()), r.key) << r.name;
        EXPECT_EQ(a->OnExecute().Assigned(), r.handled) << r.name;
        EXPECT_TRUE(a->Enabled() && a->Visible()) << r.name;
    }
}

TEST_F(ShellTest, TheMenuAndToolBarShowTheActions)
{
    QMenuBar* bar = Princ->MenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> top;
    for (QAction* a : bar->actions())
        top.push_back(a->text().toStdString());
    EXPECT_EQ(top, (std::vector<std::string>{"&Cadastro", "&Imprimir", "&Ajuda"}));
    QStringList visible;
    for (QAction* a : bar->actions()[1]->menu()->actions())
        visible << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(visible, (QStringList{"Fichas de Produtos (Todos)\tCtrl+F", QString::fromUtf8("Gerar Relatório...\tCtrl+R"),
                                    "-", "Papel &Timbrado\tCtrl+T"}));
    // The item is hidden, yet Ctrl+R still has to open the representatives window, as the next
    // test shows.
    EXPECT_FALSE(Princ->Representantes1->QtAction()->isVisible());

    struct Button {
        const char* name;
        const char* action;
        int width;
    };
    const Button buttons[] = {
        {"ToolButton8", "ActCadEmpresa", 24}, {"ToolButton2", "ActCadProdutos", 24}, {"ToolButton5", nullptr, 9},
        {"ToolButton15", "ActRelGerar", 24}, {"ToolButton3", "ActTimbrado", 24}, {"ToolButton13", nullptr, 8},
        {"ToolButton1", "ActSobre", 24}, {"ToolButton7", "ActFechar", 24},
    };
    ASSERT_EQ(Princ->ToolBar1->ButtonCount(), 8);
    // Running left edge: each button must start where the widths before it end, separators
    // included. The first four start at 0, 24, 48 and 57, because the separator in third place is
    // 9 wide.
    int x = 0;
    for (int i = 0; i < 8; ++i) {
        TToolButton* b = Princ->ToolBar1->Buttons(i);
        EXPECT_EQ(b->Name(), buttons[i].name);
        EXPECT_EQ(b->Left(), x) << b->Name();
        EXPECT_EQ(b->Width(), buttons[i].width) << b->Name();
        x += buttons[i].width;
        // A row without an action stands for a separator, which has to be left before the checks
        // that use the button's action.
        if (!buttons[i].action) {
            EXPECT_TRUE(b->IsSeparator());
            continue;
        }
        ASSERT_NE(b->Action(), nullptr);
        EXPECT_EQ(b->Action()->Name(), buttons[i].action);
        auto* qt = static_cast<QToolButton*>(b->Widget());
        EXPECT_EQ(qt->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(qt->icon().isNull()) << b->Name();
        // The button shows an icon only, so the short hint also serves as the name that assistive
        // tools read out.
        EXPECT_EQ(qt->accessibleName(), AnsiToQString(GetShortHint(b->Action()->Hint()))) << b->Name();
        EXPECT_EQ(ToolTipOf(b), GetShortHint(b->Action()->Hint()));
    }
    EXPECT_EQ(Princ->ToolBar1->Caption(), "Ferramentas");
    EXPECT_EQ(Princ->ToolBar1->DragKind(), dkDock);
}

// Ctrl+R is stored on two actions, so this pins down which one wins. Each step checks that the
// report generation window stayed closed, until it is opened on purpose at the end.
TEST_F(ShellTest, CtrlROpensTheRepresentativesWindowNeverTheReportGenerationAndCtrlLDoesNothing)
{
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(JanelasAbertas[jaRepresentantes]);
    TCadRepresentantes* first = CadRepresentantes;
    EXPECT_FALSE(JanelasAbertas[jaGeraRpt]);
    // Opens the about window on top, so that the second Ctrl+R has to bring the representatives
    // window forward again.
    Key(Qt::Key_F1); // something else in front
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(CadRepresentantes, first) << "the open one comes to the front";
    EXPECT_EQ(Princ->ActiveMDIChild(), CadRepresentantes);
    EXPECT_FALSE(JanelasAbertas[jaGeraRpt]);
    // Counted before Ctrl+L, so that any window opened by that key would show as a difference.
    const int children = Princ->MDIChildCount();
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Princ->MDIChildCount(), children);
    EXPECT_TRUE(env->messages.shown.empty());
    // The report generation is reached through its menu item and its tool button.
    Princ->GerarRelatrio1->QtAction()->trigger();
    ASSERT_TRUE(JanelasAbertas[jaGeraRpt]);
    TGeraRpt* gera = GeraRpt;
    // Button 3 is the one for report generation. The window is already open, so the click must
    // keep the same instance.
    QTest::mouseClick(Princ->ToolBar1->Buttons(3)->Widget(), Qt::LeftButton);
    EXPECT_EQ(GeraRpt, gera);
}

TEST_F(ShellTest, EachChildWindowOpensOnceComesBackAfterClosingAndKeepsItsState)
{
    struct Window {
        const char* what;
        TAction* action;
        int flag;
        // A function and not a pointer, because the global is set only when the window opens and
        // is set again when it is reopened.
        std::function<TForm*()> form;
    };
    const Window windows[] = {
        {"company", Princ->ActCadEmpresa, jaEmpresa, [] { return static_cast<TForm*>(CadEmpresa); }},
        {"products", Princ->ActCadProdutos, jaProdutos, [] { return static_cast<TForm*>(CadProdutos); }},
        {"representatives", Princ->ActCadRepresentantes, jaRepresentantes, [] { return static_cast<TForm*>(CadRepresentantes); }},
        {"report generation", Princ->ActRelGerar, jaGeraRpt, [] { return static_cast<TForm*>(GeraRpt); }},
        {"about", Princ->ActSobre, jaSobre, [] { return static_cast<TForm*>(Sobre); }},
    };
    for (const Window& w : windows) {
        w.action->Execute();
        ASSERT_TRUE(JanelasAbertas[size_t(w.flag)]) << w.what;
        TForm* first = w.form();
        EXPECT_TRUE(first->Showing()) << w.what;
        // Windows without a minimise button, such as the about window with its empty set of border
        // icons, skip the part on window states.
        const bool canMinimise = first->BorderIcons().Contains(biMinimize);
        if (canMinimise) {
            // Running the action again must undo a minimised state but leave a maximised one
            // alone, so both are tried on the same instance.
            first->SetWindowState(wsMinimized);
            w.action->Execute();
            EXPECT_EQ(first->WindowState(), wsNormal) << w.what << ": restored";
            first->SetWindowState(wsMaximized);
            w.action->Execute();
            EXPECT_EQ(first->WindowState(), wsMaximized) << w.what << ": stays maximised";
            first->SetWindowState(wsNormal);
        }
        w.action->Execute();
        EXPECT_EQ(w.form(), first) << w.what << ": no second instance";
        EXPECT_EQ(Princ->ActiveMDIChild(), first) << w.what;

        // Taken before closing, because `first` must not be touched once the window may be gone.
        // The token tells of its end without using the pointer.
        const auto alive = first->Liveness();
        first->Close();
        EXPECT_FALSE(JanelasAbertas[size_t(w.flag)]) << w.what;
        // Close clears the flag at once but frees the window through a posted event, so the object
        // is gone only after these events are delivered.
        DeliverPostedEvents();
        EXPECT_TRUE(alive.expired()) << w.what << ": freed";
        // The reopened window is left open, so the later windows in the table are tried with the
        // earlier ones still there.
        w.action->Execute();
        EXPECT_TRUE(JanelasAbertas[size_t(w.flag)]) << w.what << ": a new one";
    }
}

TEST_F(ShellTest, F1OpensTheAboutWindowAlsoWhileAChildHasTheFocus)
{
    auto* child = new TForm(Application().Root());
    child->SetFormStyle(fsMDIChild);
    auto* edit = new TEdit(child);
    edit->SetParent(child);
    child->Show();
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    Key(Qt::Key_F1);
    ASSERT_TRUE(JanelasAbertas[jaSobre]);
    ASSERT_NE(Sobre, nullptr);
    EXPECT_TRUE(Sobre->Showing());
    EXPECT_TRUE(Sobre->OKButton->Focused()) << "the focus starts on OK";
    // The key must go to the shortcut and leave no trace in the field that had the focus.
    EXPECT_EQ(edit->Text(), "");
}

// The window is closed and freed on every turn, since the position is worked out when it opens and
// an open window would keep its old place.
TEST_F(ShellTest, TheAboutWindowSitsAtTheTopCentredOnTheMainWindowsWidth)
{
    for (int mainWidth : {716, 200, 1000}) {
        Princ->SetWidth(mainWidth);
        OpenOrShow(jaSobre, Sobre);
        EXPECT_EQ(Sobre->ClientWidth(), 309);
        EXPECT_EQ(Sobre->ClientHeight(), 158);
        EXPECT_EQ(Sobre->Top(), 0);
        // For a main window of 200 the result is negative: even without a frame, (200 - 309) / 2
        // is -54.5, which integer division cuts to -54. The window then sticks out on the left and
        // is not pushed back to 0.
        const int expected = (mainWidth - Sobre->Width()) / 2; // truncated toward zero
        EXPECT_EQ(Sobre->Left(), expected) << mainWidth;
        EXPECT_EQ(Sobre->SubWindow()->x(), expected);
        if (mainWidth == 200) {
            EXPECT_LT(Sobre->Left(), 0);
        }
        Sobre->Close();
        DeliverPostedEvents();
    }
}

TEST_F(ShellTest, AboutAndCreditsLookAsStored)
{
    Key(Qt::Key_F1);
    ASSERT_NE(Sobre, nullptr);
    EXPECT_EQ(Sobre->Caption(), "Sobre");
    EXPECT_EQ(Sobre->Color(), clBlack);
    EXPECT_EQ(Sobre->BorderStyle(), bsSingle);
    EXPECT_TRUE(Sobre->BorderIcons().Empty());
    EXPECT_FALSE(Sobre->SubWindow()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(QSize(Sobre->Panel1->Width(), Sobre->Panel1->Height()), QSize(298, 107));
    EXPECT_EQ(QSize(Sobre->Image3->Width(), Sobre->Image3->Height()), QSize(100, 75));
    EXPECT_EQ(QSize(Sobre->OKButton->Width(), Sobre->OKButton->Height()), QSize(77, 27));
    EXPECT_EQ(Sobre->OKButton->GlyphRect().left(), 2);
    EXPECT_EQ(Sobre->OKButton->CurrentGlyph().size(), QSize(18, 18));
    EXPECT_EQ(Sobre->LabelEndereco->Caption(), MakerHost());
    // With a width of 77 in a client area of 309, the left edge has to be (309 - 77) / 2 = 116.
    EXPECT_EQ(Sobre->OKButton->Left() * 2 + 77, 309) << "OK is centred";

    // The click on the logo is what opens the credits window, so Cyber is set only from here on.
    Sobre->Image3->Click();
    ASSERT_NE(Cyber, nullptr);
    EXPECT_EQ(Cyber->Caption(), A("Kalvenor Informática"));
    EXPECT_EQ(Cyber->ClientWidth(), 388);
    EXPECT_EQ(Cyber->ClientHeight(), 233);
    EXPECT_EQ(QSize(Cyber->Image1->Width(), Cyber->Image1->Height()), QSize(169, 127));
    // The lower edges of the button and the picture are on one line.
    EXPECT_EQ(Cyber->OKButton->Top() + Cyber->OKButton->Height(), Cyber->Image1->Top() + Cyber->Image1->Height());
    EXPECT_EQ(Cyber->Edit1->Text(), MakerHost());
    EXPECT_FALSE(Cyber->Edit1->TabStop());
    EXPECT_EQ(Cyber->Edit1->Widget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(QSize(Cyber->Panel1->Width(), Cyber->Panel1->Height()), QSize(374, 51));
    // Looked up by name. The cast gives null when the component is missing or is no label, and the
    // assertion then stops before it is used.
    auto* credit = dynamic_cast<TLabel*>(Cyber->FindComponent("Label2"));
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->Caption(), "Equipe Mercalis");
}

TEST_F(ShellTest, EnterAndEscCloseEitherWindowLikeItsOkButton)
{
    struct Case {
        bool credits;
        int key;
    };
    for (const Case c : {Case{false, Qt::Key_Return}, Case{false, Qt::Key_Escape}, Case{true, Qt::Key_Return},
                         Case{true, Qt::Key_Escape}}) {
        OpenOrShow(jaSobre, Sobre);
        // The credits window is reached only through the about window, which therefore stays open
        // in the credits cases and is reused on the next turn.
        if (c.credits)
            Sobre->Image3->Click();
        TForm* window = c.credits ? static_cast<TForm*>(Cyber) : Sobre;
        const int flag = c.credits ? jaCyber : jaSobre;
        // The closed window is freed by posted events, so its end is checked through this token
        // and not through the pointer.
        const auto alive = window->Liveness();
        window->Show();
        QTest::keyClick(window->Widget(), Qt::Key(c.key));
        EXPECT_FALSE(JanelasAbertas[size_t(flag)]) << c.credits << c.key;
        DeliverPostedEvents();
        EXPECT_TRUE(alive.expired()) << c.credits << c.key;
    }
}

TEST_F(ShellTest, F1ReShowsTheAboutWindowWhereItIs)
{
    Key(Qt::Key_F1);
    TSobre* first = Sobre;
    // A place that centring would not produce, so a window that was laid out again on F1 would be
    // noticed.
    Sobre->SetBounds(40, 50, Sobre->Width(), Sobre->Height());
    Sobre->Image3->Click();
    EXPECT_EQ(Princ->ActiveMDIChild(), Cyber);
    Key(Qt::Key_F1);
    EXPECT_EQ(Sobre, first);
    EXPECT_EQ(Princ->ActiveMDIChild(), Sobre);
    EXPECT_EQ(QPoint(Sobre->Left(), Sobre->Top()), QPoint(40, 50));
}

TEST_F(ShellTest, TheCreditsWindowIsIndependentOfTheAboutWindow)
{
    OpenOrShow(jaSobre, Sobre);
    Sobre->Image3->Click();
    TCyber* credits = Cyber;
    Sobre->Image3->Click();
    EXPECT_EQ(Cyber, credits) << "no second credits window";
    // The about window and one credits window; a second credits window would make it 3.
    EXPECT_EQ(Princ->MDIChildCount(), 2);

    // Closing the about window must not take the credits window along, although it was opened from
    // there.
    Sobre->OKButton->Click();
    DeliverPostedEvents();
    EXPECT_FALSE(JanelasAbertas[jaSobre]);
    EXPECT_TRUE(JanelasAbertas[jaCyber]);
    EXPECT_TRUE(Cyber->Showing());

    OpenOrShow(jaSobre, Sobre);
    // Reopened from a new about window, the same credits window is found minimised, restored and
    // brought to the front.
    Cyber->SetWindowState(wsMinimized);
    Sobre->Image3->Click();
    EXPECT_EQ(Cyber, credits);
    EXPECT_EQ(Cyber->WindowState(), wsNormal);
    EXPECT_EQ(Princ->ActiveMDIChild(), Cyber);
}

TEST_F(ShellTest, EachClickOnTheAddressAsksTheDesktopForTheMakersPage)
{
    OpenOrShow(jaSobre, Sobre);
    Sobre->Image3->Click();
    QTest::mouseClick(Cyber->Edit1->Widget(), Qt::LeftButton);
    // The page must come from MakerHost and not from the field, so changing the shown text may not
    // change what is opened.
    Cyber->Edit1->SetText("outra coisa");
    QTest::mouseClick(Cyber->Edit1->Widget(), Qt::LeftButton);
    const AnsiString page = "http://" + MakerHost() + "/index.html";
    EXPECT_EQ(env->web.opened, (std::vector<AnsiString>{page, page}));
    env->web.result = false; // a desktop that cannot open it: nothing is said
    QTest::mouseClick(Cyber->Edit1->Widget(), Qt::LeftButton);
    EXPECT_TRUE(env->messages.shown.empty());
}

TEST_F(ShellTest, TheLogosLongHintReachesTheStatusLineWithoutATooltip)
{
    OpenOrShow(jaSobre, Sobre);
    QWidget* logo = Sobre->Image3->Widget();
    // The status line is fed the way the mouse would do it, with the long part of the hint under
    // the logo.
    Application().SetHint(LongHintAt(logo));
    EXPECT_EQ(Application().StatusText(), A("Clique para saber mais sobre a Kalvenor Informática"));
    EXPECT_EQ(ToolTipOf(Sobre->Image3), "");
}

// Runs fn once `count` preview windows show (the report is generated first, and the
// generation lets events through).
void WhenPreviews(size_t count, std::function<void()> fn)
{
    // Looks again every 5 ms until the number matches exactly, then runs fn once. It must be armed
    // before the call that opens the preview, since that call returns only when the preview has
    // closed. Count and function are captured by value because WhenPreviews itself has returned by
    // then, while whatever fn refers to has to live on in the waiting test.
    QTimer::singleShot(5, [count, fn] {
        if (TRlPreviewWindow::ShownWindows().size() == count)
            fn();
        else
            WhenPreviews(count, fn);
    });
}

// The two previews wait inside each other. Ctrl+F blocks in the first, the callback types Ctrl+T
// and blocks in the second, and closing the second lets Ctrl+T return while Ctrl+F is still
// waiting. That is why the letterhead comes first in the log.
TEST_F(ShellTest, ALaterPreviewEndsTheHourglassWhenItClosesAlthoughTheFirstIsOpen)
{
    std::vector<std::string> log;
    WhenPreviews(1, [&] {
        EXPECT_EQ(Application().Cursor(), crHourGlass);
        WhenPreviews(2, [&] {
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "over the previews too";
            // Only the letterhead's preview is closed here, so the first one is still open when
            // Ctrl+T returns.
            for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
                if (w->Report() == RptTimbrado->RlTimbrado)
                    w->Close();
        });
        Key(Qt::Key_T, Qt::ControlModifier);
        log.push_back("letterhead returned");
        // The hourglass is not counted per preview: the end of the inner one already resets the
        // cursor.
        EXPECT_EQ(Application().Cursor(), crDefault);
        EXPECT_EQ(TRlPreviewWindow::ShownWindows().size(), 1u) << "the sheets' preview is still open";
        // Armed only now, with one preview left, to close it and let the outer Ctrl+F return.
        WhenPreviews(1, [&] {
            for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
                w->Close();
        });
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    log.push_back("sheets returned");
    EXPECT_EQ(log, (std::vector<std::string>{"letterhead returned", "sheets returned"}));
    EXPECT_EQ(Application().Cursor(), crDefault);
    EXPECT_TRUE(env->messages.shown.empty());
}

TEST_F(ShellTest, CtrlFPrintsEveryProductAlsoWhileThePreviewOfTheMarkedOnesIsOpen)
{
    // The report-generation window's preview holds the sheet to the marked products.
    RptFichaProd->SetOnlyMarked(true);
    bool allWhilePreviewing = false;
    WhenPreviews(1, [&] {
        // Read while the preview is open, because the old choice is back by the time Ctrl+F
        // returns. The variable starts false, so the test also fails if the callback never runs.
        allWhilePreviewing = !RptFichaProd->OnlyMarked();
        for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
            w->Close();
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(allWhilePreviewing);
    EXPECT_TRUE(RptFichaProd->OnlyMarked()) << "the other preview's choice comes back";
    RptFichaProd->SetOnlyMarked(false);
}

// While the pages are made only the progress window answers: Ctrl+F typed into the main
// window meanwhile is held back instead of meeting the generation under way.
TEST_F(ShellTest, TheMainWindowTakesNoKeysWhileTheSheetsAreGenerated)
{
    RptFichaProd->RlFichaProd->SetShowProgress(true);
    bool typed = false;
    // The timer fires as soon as the generation lets events through, which is when a user could
    // type into the main window.
    QTimer::singleShot(0, [&] {
        typed = true;
        // Sent to the native window and not to the widget, so that the key takes the route on
        // which Qt holds back input for a window blocked by a modal one. A key given straight to
        // the widget would pass that by.
        QTest::keyClick(Princ->Widget()->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    });
    WhenPreviews(1, [&] {
        for (TRlPreviewWindow* w : TRlPreviewWindow::ShownWindows())
            w->Close();
    });
    Princ->ActRelFichaProduto->Execute();
    // Without this the test would also pass if the key had never been sent.
    EXPECT_TRUE(typed);
    EXPECT_TRUE(env->messages.shown.empty()) << AnsiToUtf8(env->messages.shown.empty() ? "" : env->messages.shown[0].text);
    EXPECT_EQ(Application().Cursor(), crDefault);
}

TEST_F(ShellTest, ClosingTheMainWindowEndsEverythingWithoutTheChildrensCloseHandlers)
{
    OpenOrShow(jaSobre, Sobre);
    Sobre->Image3->Click();
    bool returned = false;
    // Closes the program from inside the preview's wait, so the Execute below has to unwind out of
    // that wait.
    WhenPreviews(1, [&] { Princ->ActFechar->Execute(); });
    Princ->ActRelFichaProduto->Execute();
    returned = true;
    EXPECT_TRUE(returned) << "the preview's wait ends";
    EXPECT_TRUE(Application().Terminated());
    // A normal close clears the flag, so a flag that is still true shows that the child went down
    // with the main window without being closed itself.
    EXPECT_TRUE(JanelasAbertas[jaSobre]) << "no close handler ran";
    EXPECT_TRUE(JanelasAbertas[jaCyber]);
}

TEST_F(ShellTest, TheMessageLoopEndsWhenTheMainWindowClosesWithWindowsOpen)
{
    OpenOrShow(jaSobre, Sobre);
    Princ->ActCadProdutos->Execute();
    // Posted before Run, so it fires once the loop is turning and closes the program from within.
    QTimer::singleShot(0, [] { Princ->ActFechar->Execute(); });
    // A loop that would not end is ended here, so the case fails instead of hanging.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    // The rescue ends the loop with 0, the same value as a normal end, so only `rescued` can tell
    // the two apart.
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        rescued = true;
        QCoreApplication::exit(0);
    });
    rescue.start(10000);
    EXPECT_EQ(Application().Run(), 0);
    EXPECT_FALSE(rescued) << "the loop went on after the main window closed";
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(JanelasAbertas[jaProdutos]) << "no close handler ran";
}
