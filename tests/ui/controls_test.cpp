// The controls' own rules: layout by alignment, tool bars and their buttons, the control
// bar's floating bands, the status bar, bitmap buttons, images and image lists, and the
// application object's cursor, error handler and services.
#include "ui_testing.h"

#include "base/formstream.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/filedialogs.h"
#include "ui/controls/imagelist.h"
#include "ui/controls/stdctrls.h"

#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Controls, AlignedChildrenFillTheClientAreaTopBottomThenClient)
{
    TUiTestEnvironment env;
    auto* form = new TForm(Application().Root());
    // Without a border the client area equals the form's bounds, so the rectangles below can be
    // worked out from 400 x 300.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    auto make = [&](TAlign a, int h) {
        auto* p = new TPanel(form);
        p->SetHeight(h);
        p->SetParent(form);
        p->SetAlign(a);
        return p;
    };
    TPanel* top = make(alTop, 30);
    TPanel* bottom = make(alBottom, 20);
    TPanel* client = make(alClient, 0);
    EXPECT_EQ(top->BoundsRect(), QRect(0, 0, 400, 30));
    EXPECT_EQ(bottom->BoundsRect(), QRect(0, 280, 400, 20));
    // The client panel takes what the bands leave: it starts at 30 and is 300 - 30 - 20 = 250
    // high, whatever height it was given.
    EXPECT_EQ(client->BoundsRect(), QRect(0, 30, 400, 250));
    form->SetBounds(0, 0, 500, 300);
    EXPECT_EQ(client->Width(), 500);
    top->SetVisible(false);
    EXPECT_EQ(client->Top(), 0) << "a hidden band gives its room away";
}

TEST(Controls, AToolBarLaysOutButtonsAndSeparatorsAndNamesPictureButtonsByTheirHint)
{
    TUiTestEnvironment env;
    auto* bar = new TToolBar(env.main);
    bar->SetButtonWidth(24);
    // With no edge borders the first button starts at 0, and the positions below are plain sums of
    // widths.
    bar->SetEdgeBorders({});
    bar->SetImages(env.main->ImageMenuPrinc);
    bar->SetParent(env.main);
    auto* action = new TAction(env.main);
    action->SetCaption("&Empresa");
    action->SetHint("Cadastro da Empresa|Alteração dos dados da empresa");
    action->SetImageIndex(0);
    int runs = 0;
    action->SetOnExecute(TNotifyEvent::Free([&](TObject*) { ++runs; }));
    auto add = [&](TToolButtonStyle style, int width) {
        auto* b = new TToolButton(env.main);
        b->SetStyle(style);
        // Only a separator brings its own width; buttons take the 24 pixels set on the bar. The
        // third item therefore starts at 24 + 9 = 33, and the row is 57 wide.
        if (style == tbsSeparator)
            b->SetWidth(width);
        b->SetParent(bar);
        return b;
    };
    TToolButton* first = add(tbsButton, 0);
    first->SetAction(action);
    add(tbsSeparator, 9);
    TToolButton* third = add(tbsButton, 0);
    third->SetAction(action);
    EXPECT_EQ(first->Left(), 0);
    EXPECT_EQ(third->Left(), 24 + 9);
    EXPECT_EQ(bar->RowWidth(), 24 + 9 + 24);
    // The name is the part of the hint before the bar, so a button that shows only a picture can
    // still be found by name.
    EXPECT_EQ(first->Widget()->accessibleName(), "Cadastro da Empresa");
    EXPECT_FALSE(static_cast<QToolButton*>(first->Widget())->icon().isNull());
    QTest::mouseClick(first->Widget(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    action->SetEnabled(false);
    EXPECT_FALSE(first->Widget()->isEnabled());
    // Click is called directly, past the widget that Qt has already disabled, so the button itself
    // has to refuse.
    first->Click();
    EXPECT_EQ(runs, 1);
}

TEST(Controls, ADockableBandFloatsInAToolWindowTitledWithItsCaptionAndDocksBack)
{
    TUiTestEnvironment env;
    auto* cbar = new TControlBar(env.main);
    cbar->SetParent(env.main);
    cbar->SetAlign(alTop);
    cbar->SetAutoSize(true);
    auto* bar = new TToolBar(env.main);
    bar->SetCaption("Ferramentas");
    bar->SetDragKind(dkDock);
    bar->SetEdgeBorders({});
    bar->SetHeight(22);
    bar->SetParent(cbar);
    for (int i = 0; i < 3; ++i) {
        auto* b = new TToolButton(env.main);
        b->SetParent(bar);
    }
    // Lays the bands out at once, so the sizes can be checked without waiting for an event.
    cbar->LayoutBands();
    EXPECT_EQ(cbar->Height(), 22 + 2 * TControlBar::kBandMargin);
    EXPECT_EQ(bar->Left(), TControlBar::kBandMargin + TControlBar::kGripWidth);

    // Dragged by its grip out of the bar.
    QWidget* w = cbar->Widget();
    // The point has to fall on the grip, which begins after the band's margin; the first button
    // lies beyond the grip.
    const QPoint grip(TControlBar::kBandMargin + 4, 10);
    QTest::mousePress(w, Qt::LeftButton, {}, grip);
    // Built by hand so that it carries the held left button, as a drag does. The move of 200
    // pixels down ends well outside the bar, which is what makes the band float.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, 200)), w->mapToGlobal(QPointF(grip + QPoint(0, 200))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    ASSERT_TRUE(bar->Floating());
    EXPECT_EQ(bar->FloatingWindow()->windowTitle(), "Ferramentas");
    EXPECT_TRUE(bar->FloatingWindow()->isVisible());
    EXPECT_EQ(bar->Widget()->window(), bar->FloatingWindow());
    EXPECT_EQ(cbar->Height(), 0) << "the bar shrinks to its docked bands";
    QTest::mouseRelease(w, Qt::LeftButton, {}, grip + QPoint(0, 200));
    EXPECT_TRUE(bar->Floating());

    // Closing the tool window docks it back.
    bar->FloatingWindow()->close();
    // The band is checked only after the events that closing the window posts have been delivered.
    DeliverPostedEvents();
    EXPECT_FALSE(bar->Floating());
    EXPECT_EQ(bar->Widget()->parentWidget(), cbar->Widget());
    EXPECT_EQ(cbar->Height(), 22 + 2 * TControlBar::kBandMargin);
}

TEST(Controls, TheStatusBarShowsPanelZeroAndNothingRightOfTheLastPanel)
{
    TUiTestEnvironment env;
    TStatusBar* bar = env.main->StatusBar;
    EXPECT_EQ(Application().MainStatusBar(), bar);
    EXPECT_EQ(bar->Panel(0)->Width(), 440);
    Application().SetStatusText("olá");
    EXPECT_EQ(bar->Panel(0)->Text(), "olá");
    EXPECT_EQ(bar->Top() + bar->Height(), env.main->ClientHeight()) << "aligned to the bottom";
    bar->SetAutoHint(false);
    // The environment starts with an empty hint, so this is a real change. The panel keeps its
    // text only because AutoHint is off.
    Application().SetHint("outra");
    EXPECT_EQ(bar->Panel(0)->Text(), "olá") << "without AutoHint the hint does not reach it";
}

TEST(Controls, BitmapButtonPlacesItsGlyphAtTheMarginAndCentresTheCaptionInTheRest)
{
    TUiTestEnvironment env;
    auto* b = new TBitBtn(env.main);
    b->SetParent(env.main);
    b->SetBounds(0, 0, 77, 27);
    b->SetCaption("OK");
    QPixmap strip(36, 18);
    strip.fill(Qt::green);
    b->SetGlyph(strip);
    b->SetNumGlyphs(2);
    b->SetMargin(2);
    // The strip of 36 pixels holds two glyphs of 18. The glyph starts at the margin, 2, and is
    // centred in height at (27 - 18) / 2, rounded down to 4. The caption gets the rest: from 2 +
    // 18 = 20, with a width of 77 - 20 = 57.
    EXPECT_EQ(b->GlyphRect(), QRect(2, 4, 18, 18));
    EXPECT_EQ(b->CaptionRect(), QRect(20, 0, 57, 27));
    EXPECT_EQ(b->CurrentGlyph().size(), QSize(18, 18));
    EXPECT_EQ(b->Widget()->accessibleName(), "OK");
}

TEST(Controls, ImagesAndImageListsRefuseWhatTheyCannotUse)
{
    TUiTestEnvironment env;
    TImageList list(nullptr);
    QPixmap big(20, 20);
    // An unusable picture throws, whether it has the wrong size or cannot be read from a file,
    // while asking for index -1 just gives a null pixmap.
    EXPECT_THROW(list.Add(big), EInvalidImage);
    EXPECT_THROW(list.AddFile("/nenhum/arquivo.png"), EInvalidImage);
    EXPECT_TRUE(list.Pixmap(-1).isNull());
    TImage image(nullptr);
    EXPECT_THROW(image.SetPictureFile("/nenhum/arquivo.png"), EInvalidGraphic);
    QPixmap logo(100, 75);
    // AutoSize is on before the picture is set, so the control takes the picture's 100 x 75 as its
    // own size.
    image.SetAutoSize(true);
    image.SetPicture(logo);
    EXPECT_EQ(QSize(image.Width(), image.Height()), QSize(100, 75));
}

TEST(Controls, WindowsFontsResolveToLiberationSans)
{
    TUiTestEnvironment env;
    auto* label = new TLabel(env.main);
    label->SetParent(env.main);
    label->Font()->SetName("MS Sans Serif");
    // QFontInfo reports the font Qt really uses, where the widget's font could simply repeat the
    // requested name. The test therefore needs Liberation Sans to be installed.
    EXPECT_EQ(QFontInfo(label->Widget()->font()).family(), "Liberation Sans");
    label->Font()->SetName("System");
    EXPECT_EQ(QFontInfo(label->Widget()->font()).family(), "Liberation Sans");
}

TEST(Controls, TheProgressBarKeepsItsPositionInRange)
{
    TProgressBar bar(nullptr);
    struct Case {
        int min, max, pos, expected;
    };
    // The same bar goes through all the rows, and the range is set before the position because the
    // position is held to it: 11 becomes 10 in 0..10, and -3 becomes 0 in 0..1.
    for (const Case c : {Case{0, 10, 5, 5}, Case{0, 10, 11, 10}, Case{0, 1, -3, 0}}) {
        bar.SetMin(c.min);
        bar.SetMax(c.max);
        bar.SetPosition(c.pos);
        EXPECT_EQ(bar.Position(), c.expected);
    }
}

TEST(Controls, FileDialogComponentsHandTheirSettingsToTheServiceAndTakeTheAnswer)
{
    TUiTestEnvironment env;
    TSaveDialog dlg(nullptr);
    dlg.SetTitle("Exportar");
    dlg.SetFilter("Adobe Acrobat|*.pdf");
    dlg.SetDefaultExt("pdf");
    dlg.SetFileName("produto");
    // The answers are used in order: the first Execute is accepted with a name that has no
    // extension, the second is cancelled.
    env.dialogs.answers.push_back({true, "/tmp/x/fichas", 0});
    env.dialogs.answers.push_back({false, "", 0});
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName(), "/tmp/x/fichas.pdf");
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(dlg.FileName(), "/tmp/x/fichas.pdf") << "a cancelled dialog changes nothing";
    ASSERT_EQ(env.dialogs.requests.size(), 2u);
    const TFileDialogRequest& r = env.dialogs.requests[0];
    EXPECT_EQ(r.Kind, TFileDialogKind::Save);
    EXPECT_EQ(r.Title, "Exportar");
    // The recorded request still holds the name as it was proposed, although the dialog's own
    // FileName has since become the answer.
    EXPECT_EQ(r.FileName, "produto");
    EXPECT_FALSE(r.OverwritePrompt);
    TOpenPictureDialog open(nullptr);
    open.Execute();
    EXPECT_EQ(env.dialogs.requests.back().Kind, TFileDialogKind::OpenPicture);
}

TEST(Controls, FormDescriptionsCreateTheRegisteredClasses)
{
    TUiTestEnvironment env;
    TForm form(nullptr);
    // Reads a form from its text description, with classes looked up by name. The nested objects
    // can be found through the form afterwards, even the action list, while ActSobre is reached as
    // an entry of that list. ShortCut 112 is the plain key code of F1.
    ReadForm(&form, R"(object F: TForm
  Caption = 'Teste'
  object Bar: TStatusBar
    AutoHint = True
    Panels = <
      item
        Width = 440
      end>
  end
  object Acoes: TActionList
    object ActSobre: TAction
      Caption = 'Sobre...'
      ShortCut = 112
    end
  end
  object Link: TEdit
    BorderStyle = bsNone
    Cursor = crHandPoint
    TabStop = False
  end
end
)");
    auto* bar = dynamic_cast<TStatusBar*>(form.FindComponent("Bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Panel(0)->Width(), 440);
    auto* list = dynamic_cast<TActionList*>(form.FindComponent("Acoes"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ActionCount(), 1);
    EXPECT_EQ(ShortCutToText(list->Actions(0)->ShortCut()), "F1");
    auto* link = dynamic_cast<TEdit*>(form.FindComponent("Link"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Widget()->cursor().shape(), Qt::PointingHandCursor);
    // TabStop = False takes the edit box out of the Tab order, but a click can still give it the
    // focus.
    EXPECT_EQ(link->Widget()->focusPolicy(), Qt::ClickFocus);
}

TEST(ApplicationObject, TheDefaultErrorHandlerShowsTheTextWithAStopIconAndTheTitle)
{
    TUiTestEnvironment env;
    // Guard catches the exception and passes it to the application's error handler, whose message
    // box ends up in the recorder. The caption is the title the environment set.
    Application().Guard([] { throw EInvalidOperation("Cannot create file x"); });
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, "Cannot create file x");
    EXPECT_EQ(env.messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(env.messages.shown[0].buttons, unsigned(mbOK));
    EXPECT_EQ(env.messages.shown[0].caption, "Mercalis");
}

TEST(ApplicationObject, TheCursorCoversEveryWindowUntilSetBack)
{
    TUiTestEnvironment env;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        TCursorGuard wait(crHourGlass);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            TCursorGuard inner(crHourGlass);
            // The inner guard asks for the cursor already in force. When it ends it must go back
            // to the hourglass, not to the default, or the outer wait would lose its cursor early.
            EXPECT_EQ(Application().Cursor(), crHourGlass);
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the outer wait still holds";
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Application().Cursor(), crDefault);
}

TEST(Services, ASlotGivesTheInstalledServiceForTheGuardsLifetime)
{
    // No TUiTestEnvironment here: it would install a web recorder of its own, and the slot would
    // not be empty once both guards are gone.
    TRecordingWebService outer, inner;
    {
        TServiceSlot<IWebService>::Guard g1(WebServiceSlot(), &outer);
        {
            TServiceSlot<IWebService>::Guard g2(WebServiceSlot(), &inner);
            WebService().OpenUrl("http://a.example/");
        }
        // The inner guard has ended and the slot is back to `outer`, so each recorder holds
        // exactly one address.
        WebService().OpenUrl("http://b.example/");
    }
    EXPECT_EQ(inner.opened, std::vector<AnsiString>{"http://a.example/"});
    EXPECT_EQ(outer.opened, std::vector<AnsiString>{"http://b.example/"});
    EXPECT_EQ(WebServiceSlot().Installed(), nullptr);
    // The default opens nothing in a headless run.
    EXPECT_FALSE(WebService().OpenUrl("http://c.example/"));
}

TEST(Services, TheDefaultExtensionGoesOnANameTypedWithoutOne)
{
    struct Case {
        const char* filter;
        int index;
        const char* defaultExt;
        const char* typed;
        const char* result;
    };
    // A typed extension stays as it is, capitals included. Otherwise the chosen filter decides, so
    // index 2 gives ".b" although the default is "a". "*.*" names no extension, and there the
    // default "rlp" is used. With neither a filter nor a default the name is left alone.
    const Case cases[] = {
        {"Adobe Acrobat|*.pdf", 1, "pdf", "fichas", "fichas.pdf"},
        {"Adobe Acrobat|*.pdf", 1, "pdf", "fichas.PDF", "fichas.PDF"},
        {"Todos|*.*", 1, "rlp", "x", "x.rlp"},
        {"", 1, "", "x", "x"},
        {"A|*.a|B|*.b", 2, "a", "x", "x.b"},
    };
    for (const Case& c : cases) {
        TFileDialogRequest r;
        r.Filter = c.filter;
        r.FilterIndex = c.index;
        r.DefaultExt = c.defaultExt;
        EXPECT_EQ(WithDefaultExtension(c.typed, r), c.result) << c.filter;
    }
}
