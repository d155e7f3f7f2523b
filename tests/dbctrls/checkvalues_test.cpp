// The data-aware check box's values and the toggle that saves at once, on a catalogue file.
#include "dbctrls/checkvalues.h"

#include "base/errors.h"
#include "records/catalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The print flags of the products in reference order, read from the file by a store of
// its own.
std::string FlagsInFile(const std::string& path)
{
    TCatalogue store(path);
    auto products = store.Products();
    std::string flags;
    for (products->First(); !products->Eof(); products->Next())
        flags += products->FieldByName("Imprimir").AsString() == "True" ? 'x' : '.';
    return flags;
}

}  // namespace

TEST(DBCheckValues, OnlyTheCheckedTextChecksIgnoringCase)
{
    const TDBCheckValues v;
    struct Case {
        const char* text;
        bool checked;
    } cases[] = {{"True", true}, {"true", true}, {"TRUE", true}, {"False", false},
                 {"", false},    {"Truex", false}, {"Tru", false}};
    for (const Case& c : cases)
        EXPECT_EQ(v.IsChecked(c.text), c.checked) << c.text;
    EXPECT_EQ(v.ValueFor(true), "True");
    EXPECT_EQ(v.ValueFor(false), "False");
    const TDBCheckValues sim{"S", "N"};
    EXPECT_TRUE(sim.IsChecked("s"));
    EXPECT_EQ(sim.ValueFor(false), "N");
}

TEST(DBCheckValues, ToggleSavesTheRecordInTheFileAtOnce)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("catalogue.db").toStdString();
    TCatalogue store(path);
    auto products = store.Products();
    for (const char* ref : {"C-3", "A-1", "B-2"}) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString(ref);
        products->Post();
    }
    const TDBCheckValues values;
    EXPECT_TRUE(ToggleAndPost(*products, 2, "Imprimir", values));
    EXPECT_EQ(products->RecNo(), 2) << "the toggled record is current";
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(FlagsInFile(path), ".x.");
    EXPECT_TRUE(ToggleAndPost(*products, 3, "Imprimir", values));
    EXPECT_FALSE(ToggleAndPost(*products, 2, "Imprimir", values));
    EXPECT_EQ(FlagsInFile(path), "..x");

    // A value the field refuses: nothing is saved and the data set is browsing again.
    EXPECT_THROW(ToggleAndPost(*products, 1, "Imprimir", TDBCheckValues{"Sim", "Nao"}), EConvertError);
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(FlagsInFile(path), "..x");
}
