// The data-aware text and check box on their own, bound to a catalogue's products: what
// they show as the record moves, and what a click on the box writes.
#include "data/datasource.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/dbtext.h"
#include "records/catalogue.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DBControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TCatalogue>(dir.filePath("catalogue.db").toStdString());
        products = store->Products();
        // Inserted out of order on purpose: the products come back in reference order, so First
        // lands on A-1, and Next goes to B&W-2.
        for (const auto& [ref, flag] : std::vector<std::pair<const char*, const char*>>{
                 {"B&W-2", "False"}, {"A-1", "True"}}) {
            products->Insert();
            products->FieldByName("Referencia").SetAsString(ref);
            products->FieldByName("Imprimir").SetAsString(flag);
            products->Post();
        }
        products->First();
        source = std::make_unique<TDataSource>(products.get());
    }

    // Members are destroyed in reverse order, so the source goes before the data set it points to,
    // then the store, and the folder last. Controls are locals of the tests and go before them
    // all.
    QTemporaryDir dir;
    std::unique_ptr<TCatalogue> store;
    std::unique_ptr<TDataSet> products;
    std::unique_ptr<TDataSource> source;
};

}  // namespace

TEST_F(DBControls, TextShowsTheCurrentRecordsFieldAsItStands)
{
    TDBText text(nullptr);
    text.SetDataField("Referencia");
    EXPECT_EQ(text.Caption(), "") << "no data source";
    // Binding fills the label at once, with no move of the record needed; unbinding below empties
    // it the same way.
    text.SetDataSource(source.get());
    auto* label = static_cast<QLabel*>(text.Widget());
    EXPECT_EQ(label->text(), "A-1");
    products->Next();
    EXPECT_EQ(label->text(), "B&W-2") << "an ampersand is no access key here";
    text.SetDataSource(nullptr);
    EXPECT_EQ(label->text(), "");
}

TEST_F(DBControls, CheckBoxFollowsTheFieldAndAClickWritesItsValue)
{
    TDBCheckBox box(nullptr);
    box.SetDataField("Imprimir");
    box.SetDataSource(source.get());
    EXPECT_TRUE(box.CheckBox()->isChecked());
    products->Next();
    EXPECT_FALSE(box.CheckBox()->isChecked());

    // The click puts the data set in edit state and writes the field straight away, so the new
    // value can be read before Post.
    box.CheckBox()->click();
    EXPECT_EQ(products->State(), TDataSetState::dsEdit) << "the data set, not the box, posts";
    EXPECT_EQ(products->FieldByName("Imprimir").AsString(), "True");
    products->Post();
    EXPECT_TRUE(box.CheckBox()->isChecked());

    // A source that allows no editing keeps the field as it is.
    source->SetAutoEdit(false);
    // The field is True and cannot be edited, so the click must not leave the box unchecked; it
    // goes back to the field's value and the data set stays in browse state.
    box.CheckBox()->click();
    EXPECT_TRUE(box.CheckBox()->isChecked());
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
}
