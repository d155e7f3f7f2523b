// The record windows' navigation: which buttons can act where, what each does to the
// file, the delete question, and closing with changes not yet saved.
#include "base/messages.h"
#include "dbctrls/fieldlink.h"
#include "records/catalogue.h"
#include "records/navigator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using B = TNavButton;
// The order here sets the position in the string States builds, while the letter is looked up by
// the enumerator's own value. The two agree as long as the values run from 0 in this same order.
constexpr B kAll[] = {B::First, B::Prior, B::Next, B::Last, B::New, B::Delete, B::Edit, B::Save, B::Cancel};

// "FPNLID E.." : the letter where the button is enabled, '.' where not.
std::string States(const TRecordNavigator& nav)
{
    std::string s;
    for (B b : kAll)
        s += nav.Enabled(b) ? "FPNLIDESC"[int(b)] : '.';
    return s;
}

// Walks a data set of its own, so a navigator under test keeps its place, and a record it is still
// editing shows here with its last saved values.
std::vector<std::string> Stored(TCatalogue& store)
{
    std::vector<std::string> refs;
    auto ds = store.Products();
    for (ds->First(); !ds->Eof(); ds->Next())
        refs.push_back(ds->FieldByName("Referencia").AsString());
    return refs;
}

struct NavigatorTest : ::testing::Test {
    // Members are destroyed in reverse order: the guard before the message service it points to,
    // and the store before the directory that holds its file. Keep this order when adding members.
    QTemporaryDir dir;
    TCatalogue store{dir.filePath("c.db").toStdString()};
    TRecordingMessageService messages;
    TMessageServiceGuard guard{&messages};

    void Add(std::initializer_list<const char*> refs)
    {
        auto ds = store.Products();
        for (const char* r : refs) {
            ds->Insert();
            ds->FieldByName("Referencia").SetAsString(r);
            ds->Post();
        }
    }
    std::string Ref(TRecordNavigator& nav) { return nav.DataSet().FieldByName("Referencia").AsString(); }
};

TEST_F(NavigatorTest, EachButtonIsEnabledOnlyWhereItCanAct)
{
    TRecordNavigator empty(store.Products(), false);
    EXPECT_EQ(States(empty), "....I....");
    Add({"A", "B", "C"});
    TRecordNavigator nav(store.Products(), false);
    EXPECT_EQ(States(nav), "..NLIDE..");  // on the first
    nav.Run(B::Next);
    EXPECT_EQ(States(nav), "FPNLIDE..");
    nav.Run(B::Last);
    EXPECT_EQ(States(nav), "FP..IDE..");
    nav.Run(B::Edit);
    EXPECT_EQ(States(nav), "FP..ID.SC");
    nav.Run(B::Cancel);
    nav.Run(B::New);
    EXPECT_EQ(States(nav), "FPNLI..SC");  // every stored record is elsewhere

    TRecordNavigator company(store.Company(), true);
    EXPECT_EQ(States(company), "......E..");  // one record: no moving, adding or deleting
}

TEST_F(NavigatorTest, TheButtonsMoveEditSaveAndCancelOnTheFile)
{
    Add({"A", "B", "C"});
    TRecordNavigator nav(store.Products(), false);
    nav.Run(B::Prior);  // disabled on the first: nothing
    EXPECT_EQ(Ref(nav), "A");
    nav.Run(B::Last);
    EXPECT_EQ(Ref(nav), "C");
    nav.Run(B::Prior);
    EXPECT_EQ(Ref(nav), "B");
    nav.Run(B::First);
    EXPECT_EQ(Ref(nav), "A");

    nav.Run(B::New);
    EXPECT_EQ(nav.DataSet().State(), TDataSetState::dsInsert);
    EXPECT_EQ(nav.DataSet().FieldByName("Imprimir").AsString(), "False");
    nav.DataSet().FieldByName("Referencia").SetAsString("AB");
    nav.Run(B::Save);
    // The cursor follows the saved record to its sorted place, between "A" and "B".
    EXPECT_EQ(Ref(nav), "AB");
    EXPECT_EQ(Stored(store), (std::vector<std::string>{"A", "AB", "B", "C"}));

    nav.Run(B::Edit);
    nav.DataSet().FieldByName("Referencia").SetAsString("Z");
    nav.Run(B::Cancel);
    EXPECT_EQ(Ref(nav), "AB");
    nav.Run(B::Edit);
    nav.DataSet().FieldByName("Referencia").SetAsString("Z");
    nav.Run(B::Next);  // moving away saves
    // The record saved as "AB" comes back as "Z" and sorts last, so the list still has four
    // entries.
    EXPECT_EQ(Stored(store), (std::vector<std::string>{"A", "B", "C", "Z"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(NavigatorTest, DeleteAsksFirstAndOnlyYesDeletes)
{
    Add({"A", "B"});
    TRecordNavigator nav(store.Products(), false);
    // Called when Delete runs, so it names the record current at that moment. It holds nav by
    // reference and must not outlive it.
    nav.DeleteQuestion = [&] { return Utf8ToAnsi("Apagar o produto " + Ref(nav) + "?"); };
    messages.reply = mrNo;
    nav.Run(B::Delete);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Apagar o produto A?");
    EXPECT_EQ(messages.shown[0].buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(Stored(store).size(), 2u);
    messages.reply = mrYes;
    nav.Run(B::Delete);
    EXPECT_EQ(Stored(store), std::vector<std::string>{"B"});
    // After a deletion the cursor stands on the record that followed the deleted one.
    EXPECT_EQ(Ref(nav), "B");

    // Removed meanwhile by another program: nothing is left to ask about.
    {
        TCatalogue elsewhere(dir.filePath("c.db").toStdString());
        auto ds = elsewhere.Products();
        ds->Delete();
    }
    // The reply is still mrYes, but the count of messages stays at 2: the navigator has to find
    // out that B is gone before it puts the question.
    nav.Run(B::Delete);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(nav.DataSet().IsEmpty());
}

// A control's entry, as an edit box holds it until it is written.
struct Entry : TFieldDataLink {
    std::string text;
    explicit Entry(TDataSource& s)
    {
        // The text reaches the field when the link is asked for its pending entry, not while it is
        // typed. The lambda holds this, so an Entry must stay where it was built.
        OnUpdateData = [this] { Field()->SetAsString(text); };
        SetFieldName("Descricao");
        SetDataSource(&s);
    }
    void Type(const std::string& t)
    {
        ASSERT_TRUE(Edit());
        text = t;
        Modified();
    }
};

TEST_F(NavigatorTest, ClosingWithUnsavedChangesAsksAndKeepsWhatTheAnswerSays)
{
    Add({"A"});
    struct Case { int reply; bool closes; const char* stored; bool stillEditing; };
    // Cancel and No leave the file as it was, so the cases can share one record; Yes, which writes
    // to it, comes last.
    const Case cases[] = {
        {mrCancel, false, "", true},
        {mrNo, true, "", false},
        {mrYes, true, "digitado", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TRecordNavigator nav(store.Products(), false);
        EXPECT_TRUE(nav.CanClose());  // nothing typed
        nav.Run(B::Edit);
        EXPECT_TRUE(nav.CanClose());  // editing, nothing changed
        // Declared after nav so that it is destroyed first, while the source it is linked to still
        // exists.
        Entry entry(nav.Source());
        entry.Type("digitado");
        messages.shown.clear();
        messages.reply = c.reply;
        EXPECT_EQ(nav.CanClose(), c.closes);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, Utf8ToAnsi("Gravar as alterações?"));
        EXPECT_EQ(messages.shown[0].buttons, unsigned(mbYes | mbNo | mbCancel));
        EXPECT_EQ(nav.Editing(), c.stillEditing);
        EXPECT_EQ(entry.text, "digitado");
        // A new data set opens on the only record and shows what is in the file, not what nav is
        // editing.
        EXPECT_EQ(store.Products()->FieldByName("Descricao").AsString(), c.stored);
        // The Cancel answer leaves the record in edit, and this ends it. After No or Yes there is
        // no edit left to drop.
        nav.DataSet().Cancel();
        if (c.reply == mrYes) {
            nav.Run(B::Edit);
            nav.DataSet().FieldByName("Descricao").Clear();
            nav.Run(B::Save);
        }
    }

    // Yes with a save the store refuses: the error goes up, the window stays in edit.
    TRecordNavigator nav(store.Products(), false);
    nav.Run(B::Edit);
    // With no entry control linked, a direct assignment to the field counts as a change too, so
    // CanClose goes as far as the save, where the empty reference is refused.
    nav.DataSet().FieldByName("Referencia").SetAsString("");
    messages.reply = mrYes;
    EXPECT_THROW(nav.CanClose(), EDatabaseConstraint);
    EXPECT_TRUE(nav.Editing());
    EXPECT_EQ(Stored(store), std::vector<std::string>{"A"});
}

}  // namespace
