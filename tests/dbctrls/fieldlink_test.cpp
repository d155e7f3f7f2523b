// The field link under every data-aware control: which field it follows, when a record
// is behind it, when typing may change it, and what happens to a pending entry when the
// record is posted, refused, cancelled or left.
#include "data/dataset.h"
#include "dbctrls/fieldlink.h"
#include "records/catalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A control's side of the link: what it shows and what it would write.
struct FakeControl {
    TFieldDataLink link;
    std::string shown;
    std::string entry;
    int shows = 0;
    explicit FakeControl(const char* field)
    {
        link.OnDataChange = [this] {
            ++shows;
            shown = entry = link.Field() ? link.Field()->AsString() : std::string();
        };
        link.OnUpdateData = [this] { link.Field()->SetAsString(entry); };
        link.SetFieldName(field);
    }
    // What typing does: start editing, then hold the entry.
    bool Type(const std::string& text)
    {
        if (!link.Edit())
            return false;
        entry = text;
        link.Modified();
        return true;
    }
};

struct FieldLinkTest : ::testing::Test {
    QTemporaryDir dir;
    TCatalogue store{dir.filePath("c.db").toStdString()};
    std::unique_ptr<TDataSet> products = store.Products();
    TDataSource source{products.get()};

    void Add(const char* ref, const char* cost)
    {
        products->Insert();
        products->FieldByName("Referencia").SetAsString(ref);
        products->FieldByName("CustoUnidade").SetAsString(cost);
        products->Post();
    }
};

TEST_F(FieldLinkTest, NoRecordBehindMeansEmptyAndReadOnly)
{
    FakeControl ref("Referencia"), unknown("NaoExiste"), unbound("Referencia");
    ref.link.SetDataSource(&source);
    unknown.link.SetDataSource(&source);
    EXPECT_NE(ref.link.Field(), nullptr);
    EXPECT_FALSE(ref.link.HasRecord());  // empty table
    EXPECT_FALSE(ref.link.CanModify());
    EXPECT_FALSE(ref.Type("X"));
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(unknown.link.Field(), nullptr);
    EXPECT_FALSE(unbound.link.CanModify());

    products->Insert();  // a new record is one
    EXPECT_TRUE(ref.link.HasRecord());
    EXPECT_FALSE(unknown.link.CanModify());
    products->Cancel();
    products->Close();
    EXPECT_EQ(ref.link.Field(), nullptr);
    EXPECT_EQ(ref.shown, "");
    products->Open();
    EXPECT_NE(ref.link.Field(), nullptr);
}

TEST_F(FieldLinkTest, TypingStartsEditingOnlyWhereTheSourceAllowsIt)
{
    Add("A1", "1.50");
    FakeControl ref("Referencia");
    ref.link.SetDataSource(&source);
    EXPECT_EQ(ref.shown, "A1");

    source.SetAutoEdit(false);
    EXPECT_FALSE(ref.link.CanModify());
    EXPECT_FALSE(ref.Type("B1"));
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    products->Edit();  // the window's edit button
    EXPECT_TRUE(ref.Type("B1"));

    products->Cancel();
    source.SetAutoEdit(true);
    EXPECT_TRUE(ref.Type("C1"));
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
}

TEST_F(FieldLinkTest, APendingEntryIsWrittenOnPostAndKeptWhenRefused)
{
    Add("A1", "1.50");
    Add("B1", "2");
    products->First();
    FakeControl ref("Referencia"), cost("CustoUnidade");
    ref.link.SetDataSource(&source);
    cost.link.SetDataSource(&source);

    // Not a number: the post fails, edit state and both entries stay.
    ASSERT_TRUE(ref.Type("A2"));
    ASSERT_TRUE(cost.Type("dois reais"));
    EXPECT_THROW(products->Post(), EConvertError);
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(cost.link.IsModified());
    EXPECT_EQ(cost.entry, "dois reais");
    EXPECT_EQ(ref.entry, "A2");

    // Mended, it posts; the control then shows the stored form.
    cost.entry = "2,5";
    products->Post();
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cost.shown, "2.5");
    EXPECT_EQ(ref.shown, "A2");
    EXPECT_FALSE(cost.link.IsModified());

    // Cancel and moving away show the record as stored.
    ASSERT_TRUE(ref.Type("ZZ"));
    products->Cancel();
    EXPECT_EQ(ref.shown, "A2");
    EXPECT_FALSE(ref.link.IsModified());
    ASSERT_TRUE(cost.Type("7"));
    products->Next();  // posts first
    EXPECT_EQ(ref.shown, "B1");
    products->First();
    EXPECT_EQ(cost.shown, "7");

    // Focus leaving the control writes at once; a refused entry stays pending.
    ASSERT_TRUE(cost.Type("x"));
    EXPECT_THROW(cost.link.UpdateRecord(), EConvertError);
    EXPECT_TRUE(cost.link.IsModified());
    cost.entry = "8";
    cost.link.UpdateRecord();
    EXPECT_EQ(products->FieldByName("CustoUnidade").AsString(), "8");
}

TEST_F(FieldLinkTest, AWriteToTheFieldElsewhereIsShownAndOthersAreLeftAlone)
{
    Add("A1", "1.50");
    FakeControl ref("Referencia"), cost("CustoUnidade");
    ref.link.SetDataSource(&source);
    cost.link.SetDataSource(&source);
    ASSERT_TRUE(ref.Type("typed"));
    const int before = ref.shows;
    products->FieldByName("CustoUnidade").SetAsString("9");
    EXPECT_EQ(cost.shown, "9");
    EXPECT_EQ(ref.shows, before);  // its entry is not overwritten
    EXPECT_EQ(ref.entry, "typed");
}

}  // namespace
