// The catalogue tables through their data sets: exact round trips, the tables' rules,
// filter, order, navigation, locate, the record operations with their notifications,
// photos, the report engine's view and opening older or foreign files.
#include "data/datasource.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"
#include "records/catalogue.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

// Fills the whole image with one colour, so pictures of the same size differ only in their pixels.
// The returned bytes are a complete bitmap file: tests hand them to a photo field or write them to
// disk, then expect exactly the same bytes back.
std::string BmpBytes(int w, int h, TColor color)
{
    TBitmap bitmap(w, h, pf24bit);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(TRect{0, 0, w, h});
    TMemoryStream out;
    bitmap.SaveToStream(out);
    // The string takes its own copy, because the stream behind View() ends with this function.
    return std::string(out.View());
}

// Encodes through a bitmap: the canvas paints the pixels and Assign hands them to the JPEG object.
// The colour is fixed, so callers get different pictures by asking for different sizes. JPEG loses
// detail, so tests compare these encoded bytes and not pixels.
std::string JpegBytes(int w, int h)
{
    TBitmap bitmap(w, h, pf24bit);
    bitmap.Canvas().Brush().SetColor(clBlue);
    bitmap.Canvas().FillRect(TRect{0, 0, w, h});
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return std::string(out.View());
}

// Every product field but the photo, with values that a lossy store would change.
const std::map<std::string, std::string> kProduct = {
    {"Referencia", "CER-001"},
    {"Descricao", "Caneca de cerâmica esmaltada"},
    {"CodBarras", "0789123456789"},
    {"Proveniencia", "São Paulo – Brasil"},
    {"Marca", "Pão de Açúcar"},
    {"Cores", "azul, vermelho, marfim"},
    {"Conteudo", "350.5"},
    {"Largura", "0.10"},
    {"Prof", "85"},
    {"Altura", "102.25"},
    {"Quantidade", "24"},
    {"PesoMaster", "8450.125"},
    {"LarguraMaster", "410"},
    {"ProfMaster", "305.5"},
    {"AlturaMaster", "220"},
    {"CustoUnidade", "1234.565"},
    {"CustoMaster", "0.10"},
    {"IPI", "15.00"},
    {"Obs", "Não vai ao micro-ondas; embalagem \"presente\" com 'aspas'"},
    {"Imprimir", "True"},
};

// Holds every company field the tests fill. The representative test copies this map and removes
// the two fields that table does not have.
const std::map<std::string, std::string> kCompany = {
    {"Nome", "Cerâmica Águas Claras Ltda."}, {"Endereco", "Rua São João, 1.234"},
    {"Bairro", "Jardim Paulistano"},          {"Cidade", "Ribeirão Preto"},
    {"Estado", "SP"},                         {"CEP", "14010-090"},
    {"Telefone", "(16) 3610-0000"},           {"Fax", "(16) 3610-0001"},
    {"Email", "vendas@aguasclaras.example"},  {"Homepage", "www.aguasclaras.example"},
    {"CNPJ", "12.345.678/0001-90"},           {"IE", "582.123.456.789"},
};

// The data set must already be inserting or editing, since SetAsString throws in browse state. A
// key that is no field makes FieldByName throw, so a misspelt name fails the test at once. The map
// is walked in alphabetical order, not in the order of the table.
void Fill(TDataSet& ds, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values)
        ds.FieldByName(name).SetAsString(value);
}

// Reads the current record, so the caller positions the data set first. EXPECT lets the loop run
// on, and one run then lists each field that differs. Comparing text is deliberate: a cost of
// "0.10" that came back as "0.1" is equal as a number but fails here.
void ExpectValues(TDataSet& ds, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values)
        EXPECT_EQ(ds.FieldByName(name).AsString(), value) << name;
}

// Returns with the data set browsing and the new record current, which several tests use to edit
// the record they added last. Fields other than the reference and the print flag keep what Insert
// gave them. The flag is passed as its stored text, "True" or "False".
void AddProduct(TDataSet& ds, const std::string& ref, const std::string& print = "False")
{
    ds.Insert();
    ds.FieldByName("Referencia").SetAsString(ref);
    ds.FieldByName("Imprimir").SetAsString(print);
    ds.Post();
}

// Lists what the data set shows, in its own order and under its own filter. It moves that data
// set's cursor and leaves it on the last record, so a caller that needs a certain record must go
// back to it afterwards.
std::vector<std::string> References(TDataSet& ds)
{
    std::vector<std::string> refs;
    for (ds.First(); !ds.Eof(); ds.Next())
        refs.push_back(ds.FieldByName("Referencia").AsString());
    return refs;
}

// Googletest builds a new fixture object for each test, so no test sees records another one
// stored. The store is not opened here: many tests open, close and reopen it on the same path, or
// change the file before opening it.
struct CatalogueTest : ::testing::Test {
    // Must stay above path, whose initialiser calls dir.Path; members are initialised in the order
    // of their declaration.
    StoreFolder dir;
    std::string path = dir.Path("catalogue.db");
};

// --- round trips ---

TEST_F(CatalogueTest, EveryProductFieldAndThePhotoRoundTripExactly)
{
    // Seven pixels of three bytes make 21 bytes a row, which the bitmap format pads to 24, so the
    // comparison below covers padding bytes as well as pixels.
    const std::string photo = BmpBytes(7, 5, clRed);
    {
        // The inner block closes this store before the next one opens, so the values checked below
        // come from the file and not from memory held by the first store.
        TCatalogue store(path);
        auto products = store.Products();
        products->Insert();
        Fill(*products, kProduct);
        products->FieldByName("Foto").LoadPictureFromBytes(photo);
        products->Post();
    }
    TCatalogue store(path);
    auto products = store.Products();
    ASSERT_EQ(products->RecordCount(), 1);
    ExpectValues(*products, kProduct);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary strings when they
    // differ. The same form is used for photos and whole files throughout.
    EXPECT_TRUE(products->FieldByName("Foto").PictureBytes() == photo);
    EXPECT_EQ(products->FieldByName("Foto").PictureFormat(), "BMP");
    // Three decimals show that the cost is held as a decimal: rounding to cents would lose the
    // last 5, and a binary fraction cannot hold 1234.565 exactly.
    EXPECT_EQ(products->FieldByName("CustoUnidade").AsDecimal(), *TDecimal::Parse("1234.565"));
    // The number of decimals entered is part of the value, so the final zero must survive.
    EXPECT_EQ(products->FieldByName("CustoMaster").AsDecimal().ToString(), "0.10");
    EXPECT_EQ(products->FieldByName("Quantidade").AsInteger(), 24);
    EXPECT_TRUE(products->FieldByName("Imprimir").AsBoolean());
    EXPECT_EQ(products->FieldByName("Marca").AsQString(), QString::fromUtf8("Pão de Açúcar"));
}

TEST_F(CatalogueTest, CompanyAndRepresentativeFieldsRoundTrip)
{
    std::map<std::string, std::string> representative = kCompany;
    // Representatives have no CNPJ and IE fields, and Fill would throw on a name the data set does
    // not know.
    representative.erase("CNPJ");
    representative.erase("IE");
    representative["Nome"] = "José Antônio Conceição";
    {
        TCatalogue store(path);
        auto company = store.Company();
        // Edit and not Insert: a new store already holds the one company record, and Insert on
        // that table is refused.
        company->Edit();
        Fill(*company, kCompany);
        company->Post();
        auto reps = store.Representatives();
        reps->Insert();
        Fill(*reps, representative);
        reps->Post();
    }
    TCatalogue store(path);
    // The temporary data set lives until the end of the full expression, so the reference given to
    // ExpectValues stays valid throughout the call.
    ExpectValues(*store.Company(), kCompany);
    ExpectValues(*store.Representatives(), representative);
    // FindField answers an unknown name with null, where FieldByName throws.
    EXPECT_EQ(store.Representatives()->FindField("CNPJ"), nullptr);
}

TEST_F(CatalogueTest, EnteredNumbersAreNormalisedAndClearedFieldsAreNull)
{
    TCatalogue store(path);
    auto products = store.Products();
    products->Insert();
    struct Case { const char* field; const char* entered; const char* stored; };
    // A decimal comma becomes a point, blanks around a number go, and a plus sign is dropped. Text
    // fields differ among themselves: the reference is trimmed, while the description keeps its
    // outer blanks. An empty entry in a number field means no value.
    const Case cases[] = {
        {"CustoUnidade", "12,50", "12.50"},
        {"Largura", " 7 ", "7"},
        {"Quantidade", "+12", "12"},
        {"Imprimir", "true", "True"},
        {"Referencia", "  AB-1  ", "AB-1"},
        {"Descricao", "  espaços mantidos ", "  espaços mantidos "},
        {"IPI", "", ""},
    };
    for (const Case& c : cases) {
        products->FieldByName(c.field).SetAsString(c.entered);
        // Checked before Post, because the normalising happens when the value is set, not when the
        // record is saved.
        EXPECT_EQ(products->FieldByName(c.field).AsString(), c.stored) << c.field;
    }
    EXPECT_TRUE(products->FieldByName("IPI").IsNull());
    products->Post();
    // Asked again after the post, so that the empty entry is known to stay null and not turn into
    // an empty text or a zero.
    EXPECT_TRUE(products->FieldByName("IPI").IsNull());
    EXPECT_EQ(products->FieldByName("CustoUnidade").AsString(), "12.50");
}

TEST_F(CatalogueTest, ABadNumberOrFlagIsRefusedAndTheValueKept)
{
    TCatalogue store(path);
    auto products = store.Products();
    products->Insert();
    // Each field gets a good value first; without one, a refusal that wiped the field could not be
    // told from one that left it alone.
    products->FieldByName("CustoUnidade").SetAsString("3.25");
    products->FieldByName("Quantidade").SetAsString("6");
    products->FieldByName("Imprimir").SetAsString("False");
    struct Case { const char* field; const char* entered; const char* kept; };
    // "1.234,56" is refused although "12,50" is accepted elsewhere: a comma may stand for the
    // decimal point, but a thousands point beside it is not understood. A quantity must be whole,
    // so "1.5" fails there while a cost would take it. The flag knows no "Sim".
    const Case cases[] = {
        {"CustoUnidade", "abc", "3.25"},
        {"CustoUnidade", "1.234,56", "3.25"},
        {"CustoUnidade", "R$ 3", "3.25"},
        {"Quantidade", "1.5", "6"},
        {"Quantidade", "doze", "6"},
        {"Imprimir", "Sim", "False"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(products->FieldByName(c.field).SetAsString(c.entered), EConvertError) << c.entered;
        EXPECT_EQ(products->FieldByName(c.field).AsString(), c.kept) << c.entered;
    }
    // A photo cannot be set from text; the field refuses with the same exception type as a bad
    // number.
    EXPECT_THROW(products->FieldByName("Foto").SetAsString("x"), EConvertError);
}

// A label that ends in a point ("Prof.") gave messages ending in "Prof..".
TEST_F(CatalogueTest, ARefusalNamesTheFieldInOneSentence)
{
    TCatalogue store(path);
    auto products = store.Products();
    products->Insert();
    struct Case { const char* field; const char* ending; };
    // The label of Prof already ends in a point and that of Largura does not, so the pair covers
    // both ways of closing the sentence: one must not gain a second point, the other must gain its
    // first.
    for (const Case c : {Case{"Prof", "campo Prof."}, Case{"Largura", "campo Largura."}}) {
        try {
            products->FieldByName(c.field).SetAsString("abc");
            ADD_FAILURE() << c.field << " took a text";
        } catch (const EConvertError& e) {
            // Exception messages are single-byte text, so they are converted before being compared
            // with or printed beside the UTF-8 literals of this source.
            const std::string m = AnsiToUtf8(e.Message());
            // Compares the tail of the message with the expected ending. For "campo Prof." that is
            // the last 11 characters, point included.
            EXPECT_EQ(m.substr(m.size() - std::string(c.ending).size()), c.ending) << m;
            EXPECT_EQ(m.find(".."), std::string::npos) << m;
        }
    }
}

// --- the tables' rules ---

TEST_F(CatalogueTest, ReferenceIsRequired)
{
    TCatalogue store(path);
    auto products = store.Products();
    // Three blanks count as no reference, because the field trims what is entered.
    for (const char* ref : {"", "   "}) {
        products->Insert();
        products->FieldByName("Descricao").SetAsString("sem referência");
        products->FieldByName("Referencia").SetAsString(ref);
        try {
            products->Post();
            ADD_FAILURE() << "posted without a reference";
        } catch (const EDatabaseConstraint& e) {
            EXPECT_EQ(e.Message(), Utf8ToAnsi("O campo Referência é obrigatório."));
        }
        // A refused post leaves the record open for correction. Cancel must then drop it, so that
        // the next turn starts its insert from browse state.
        EXPECT_EQ(products->State(), TDataSetState::dsInsert);
        products->Cancel();
    }
    EXPECT_EQ(products->RecordCount(), 0);
    // Outside the data set, the table itself refuses a blank reference too.
    TStatement raw(store.Database(), "INSERT INTO Produtos (Referencia) VALUES (?)");
    // Parameters are counted from 1, as in SQLite. The statement goes past the field's trimming
    // and past the checks in Post, so the refusal here comes from the table.
    raw.Bind(1, " ");
    EXPECT_THROW(raw.Execute(), EDatabaseConstraint);
}

TEST_F(CatalogueTest, ReferenceIsUniqueIgnoringCaseAndBlanks)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A1");
    AddProduct(*products, "B1");
    // All three are the same reference as the stored "A1": the first is identical, the second
    // differs in case, and the third is trimmed on entry.
    for (const char* ref : {"A1", "a1", " A1 "}) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString(ref);
        try {
            products->Post();
            ADD_FAILURE() << ref << " posted twice";
        } catch (const EDatabaseConstraint& e) {
            // Only the beginning of the sentence is looked for, which names the field by its label
            // and not by its column name.
            EXPECT_NE(e.Message().find(Utf8ToAnsi("Já existe um registro com Referência")),
                      std::string::npos) << e.Message();
        }
        EXPECT_EQ(products->State(), TDataSetState::dsInsert);
        products->Cancel();
    }
    // Renaming onto another record's reference is refused as well.
    ASSERT_TRUE(products->Locate("Referencia", "B1"));
    // An edit reaches the table as an update and not as an insert, so the unique rule is checked
    // on that path too. After Cancel the list must show B1 under its old name.
    products->Edit();
    products->FieldByName("Referencia").SetAsString("A1");
    EXPECT_THROW(products->Post(), EDatabaseConstraint);
    products->Cancel();
    EXPECT_EQ(References(*products), (std::vector<std::string>{"A1", "B1"}));
}

TEST_F(CatalogueTest, TheCompanyTableHoldsExactlyOneRecord)
{
    TCatalogue store(path);
    auto company = store.Company();
    EXPECT_EQ(company->RecordCount(), 1);
    // The refusal comes from Insert itself and not from a later Post, so the data set never leaves
    // browse state.
    EXPECT_THROW(company->Insert(), EDatabaseConstraint);
    EXPECT_THROW(company->Delete(), EDatabaseConstraint);
    EXPECT_EQ(company->State(), TDataSetState::dsBrowse);

    // These statements go straight to the table. They try a second id, a second row without an id,
    // removing the row and giving it another id; the table must refuse all four by itself,
    // whatever the data set does.
    for (const char* sql : {"INSERT INTO Empresa (id, Nome) VALUES (2, 'Outra')",
                            "INSERT INTO Empresa (Nome) VALUES ('Outra')",
                            "DELETE FROM Empresa", "UPDATE Empresa SET id = 5"}) {
        TStatement st(store.Database(), sql);
        EXPECT_THROW(st.Execute(), EDatabaseConstraint) << sql;
    }
    company->Edit();
    company->FieldByName("Nome").SetAsString("Nova");
    company->Post();
    // Reads the table again, so the count and the name below come from the store and not from the
    // record just edited.
    company->Refresh();
    EXPECT_EQ(company->RecordCount(), 1);
    EXPECT_EQ(company->FieldByName("Nome").AsString(), "Nova");
}

// --- filter, order, navigation, locate ---

TEST_F(CatalogueTest, ThePrintFilterSelectsTheFlaggedProductsInReferenceOrder)
{
    TCatalogue store(path);
    auto products = store.Products();
    // Added out of order and in mixed case. Sorting by plain byte values would put "B2" and "C3"
    // ahead of "a1", so the lists expected below also prove that case is ignored.
    AddProduct(*products, "d4", "True");
    AddProduct(*products, "B2", "False");
    AddProduct(*products, "a1", "True");
    AddProduct(*products, "C3", "True");
    EXPECT_EQ(References(*store.PrintedProducts()), (std::vector<std::string>{"a1", "C3", "d4"}));

    products->SetFilter("Imprimir", "False");
    EXPECT_EQ(References(*products), (std::vector<std::string>{"B2"}));
    // Removing the filter must bring back the whole table in the same order, including the records
    // the filter had hidden.
    products->ClearFilter();
    EXPECT_EQ(References(*products), (std::vector<std::string>{"a1", "B2", "C3", "d4"}));

    // Changes the flag of all the products in the table, not just those a data set shows. Each
    // check opens its own PrintedProducts, so it reads the table after the change.
    store.SetAllPrintFlags(false);
    EXPECT_TRUE(store.PrintedProducts()->IsEmpty());
    store.SetAllPrintFlags(true);
    EXPECT_EQ(store.PrintedProducts()->RecordCount(), 4);
    // A filter value is converted to the field's type, so a word that is no flag fails like a bad
    // entry, while an unknown field is a database error.
    EXPECT_THROW(products->SetFilter("Imprimir", "talvez"), EConvertError);
    EXPECT_THROW(products->SetFilter("Nada", "x"), EDatabaseError);
}

TEST_F(CatalogueTest, NavigationMovesThroughTheRecordsAndStopsAtTheEnds)
{
    TCatalogue store(path);
    auto products = store.Products();
    // With no records both ends are true at once and the record number is 0, since numbering
    // starts at 1. A loop that runs until Eof then does nothing.
    EXPECT_TRUE(products->Bof());
    EXPECT_TRUE(products->Eof());
    EXPECT_EQ(products->RecNo(), 0);
    products->First();
    EXPECT_TRUE(products->Eof());

    for (const char* ref : {"P3", "P1", "P2"})
        AddProduct(*products, ref);
    auto ref = [&] { return products->FieldByName("Referencia").AsString(); };
    products->First();
    EXPECT_TRUE(products->Bof());
    EXPECT_FALSE(products->Eof());
    EXPECT_EQ(ref(), "P1");
    // Prior on the first record does not move; it leaves Bof set and the same record current.
    products->Prior();
    EXPECT_TRUE(products->Bof());
    EXPECT_EQ(ref(), "P1");
    products->Next();
    EXPECT_EQ(ref(), "P2");
    EXPECT_EQ(products->RecNo(), 2);
    EXPECT_FALSE(products->Bof());
    // Last sets Eof while the last record is still current and readable. Arriving on the last
    // record with Next does not set it; if it did, a First, Eof, Next loop would leave that record
    // out.
    products->Last();
    EXPECT_EQ(ref(), "P3");
    EXPECT_TRUE(products->Eof());
    products->Next();
    EXPECT_EQ(ref(), "P3");
    products->Prior();
    EXPECT_EQ(ref(), "P2");
    EXPECT_FALSE(products->Eof());
    // A number past the end is brought back to the last record: 99 becomes 3 here.
    products->SetRecNo(99);
    EXPECT_EQ(products->RecNo(), 3);
    EXPECT_EQ(products->RecordCount(), 3);
}

TEST_F(CatalogueTest, LocateFindsByValueAndStaysPutWhenNothingMatches)
{
    TCatalogue store(path);
    auto products = store.Products();
    for (const char* r : {"CAN-010", "CAN-020", "PRATO-1"})
        AddProduct(*products, r);
    products->Edit();
    products->FieldByName("CustoUnidade").SetAsString("0.10");
    products->FieldByName("Descricao").SetAsString("Prato fundo de cerâmica");
    products->Post();  // on PRATO-1, the last added

    struct Case { const char* field; const char* value; TLocateOptions options; const char* found; };
    // Costs are matched as numbers, so "0.1" and "0,100" both find the stored 0.10. When a partial
    // key fits two records, as "can" does, the first in order wins. The accented capital in
    // CERÂMICA needs case folding beyond ASCII, which SQLite's own NOCASE does not do.
    const Case cases[] = {
        {"Referencia", "CAN-020", {}, "CAN-020"},
        {"Referencia", "can-010", {.CaseInsensitive = true}, "CAN-010"},
        {"Referencia", "can", {.CaseInsensitive = true, .PartialKey = true}, "CAN-010"},
        {"Referencia", "PRA", {.PartialKey = true}, "PRATO-1"},
        {"CustoUnidade", "0.1", {}, "PRATO-1"},
        {"CustoUnidade", "0,100", {}, "PRATO-1"},
        {"Descricao", "PRATO FUNDO DE CERÂMICA", {.CaseInsensitive = true}, "PRATO-1"},
    };
    for (const Case& c : cases) {
        // Starts each search from the same record, so no case depends on where the one before it
        // ended.
        products->First();
        ASSERT_TRUE(products->Locate(c.field, c.value, c.options)) << c.value;
        EXPECT_EQ(products->FieldByName("Referencia").AsString(), c.found) << c.value;
    }
    ASSERT_TRUE(products->Locate("Referencia", "CAN-020"));
    // Without options the match is exact in case and length: "can-020" differs only in case and
    // still fails, and an empty value does not match just any record.
    for (const char* missing : {"can-020", "XYZ", ""})
        EXPECT_FALSE(products->Locate("Referencia", missing)) << missing;
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "CAN-020");
    EXPECT_THROW(products->Locate("Nada", "x"), EDatabaseError);
}

// --- record operations and notifications ---

// Records what a bound control hears.
struct RecordingLink : TDataLink {
    std::vector<std::string> events;
    std::function<void()> onUpdate;
    void ActiveChanged() override { events.push_back("active"); }
    void DataSetChanged() override { events.push_back("dataset"); }
    void DataSetScrolled() override { events.push_back("scrolled"); }
    // A null field is recorded as a bare "record:", so the link also accepts a change that names
    // no field.
    void RecordChanged(TField* f) override { events.push_back("record:" + (f ? f->FieldName() : "")); }
    void EditingChanged() override { events.push_back("editing"); }
    // Records its own event before running the hook, so "update" stands ahead of the "record:"
    // events the hook causes.
    void UpdateData() override
    {
        events.push_back("update");
        if (onUpdate)
            onUpdate();
    }
    // Returns the events so far and leaves the list empty, so each check sees only what happened
    // since the last one.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST_F(CatalogueTest, RecordOperationsChangeStateAndTellBoundControls)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A1");
    AddProduct(*products, "B1");
    TDataSource source(products.get());
    RecordingLink link;
    link.SetDataSource(&source);
    int stateChanges = 0, dataChanges = 0;
    source.OnStateChange = TNotifyEvent::Free([&](TObject*) { ++stateChanges; });
    source.OnDataChange = TEvent<TObject*, TField*>::Free([&](TObject*, TField*) { ++dataChanges; });
    // Drops what attaching the link produced; the exact lists below start from nothing.
    link.Take();
    products->First();
    EXPECT_EQ(link.Take(), (Events{"scrolled"}));

    products->Edit();
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
    EXPECT_EQ(source.State(), TDataSetState::dsEdit);
    products->FieldByName("Descricao").SetAsString("Caneca");
    EXPECT_TRUE(products->Modified());
    // Setting one field tells controls about that field alone, while Edit reports a change of
    // state.
    EXPECT_EQ(link.Take(), (Events{"editing", "record:Descricao"}));
    products->Cancel();
    // Cancelling gives two events: the state goes back to browse, and the whole record must be
    // shown again because typed values were thrown away.
    EXPECT_EQ(link.Take(), (Events{"editing", "dataset"}));
    EXPECT_EQ(products->FieldByName("Descricao").AsString(), "");

    // A control's pending entry is written when the record is posted.
    link.onUpdate = [&] { products->FieldByName("Marca").SetAsString("Pão de Açúcar"); };
    products->Edit();
    products->Post();
    // The order matters. Post first asks the controls for pending entries, the hook then writes
    // Marca, and only after that does the record leave edit state. If the state changed first, the
    // write to Marca would be refused.
    EXPECT_EQ(link.Take(), (Events{"editing", "update", "record:Marca", "editing", "dataset"}));
    // Left in place, the hook would also write Marca into the record inserted further down when
    // that one is posted.
    link.onUpdate = nullptr;
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(products->FieldByName("Marca").AsString(), "Pão de Açúcar");

    products->Insert();
    // Insert makes a blank record current, so controls must redraw as well as learn of the new
    // state.
    EXPECT_EQ(link.Take(), (Events{"editing", "dataset"}));
    EXPECT_EQ(products->FieldByName("Imprimir").AsString(), "False");  // a new record's default
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "");
    products->FieldByName("Referencia").SetAsString("0-PRIMEIRO");
    products->Post();
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "0-PRIMEIRO");
    EXPECT_EQ(products->RecNo(), 1);  // placed by its reference
    link.Take();

    products->Delete();
    // One event and no "editing", because a delete from browse state ends in browse state. The
    // record that followed, A1, becomes the current one.
    EXPECT_EQ(link.Take(), (Events{"dataset"}));
    EXPECT_EQ(products->RecordCount(), 2);
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "A1");
    // Only that the two handlers were called is checked; the exact order of notifications is
    // covered by the link's lists.
    EXPECT_GT(stateChanges, 0);
    EXPECT_GT(dataChanges, 0);

    // A second catalogue on the same file reads what was really stored while the first is still
    // open.
    TCatalogue again(path);
    EXPECT_EQ(References(*again.Products()), (std::vector<std::string>{"A1", "B1"}));
}

TEST_F(CatalogueTest, MovingAwayPostsAChangedRecordAndCancelsAnUntouchedInsert)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A1");
    AddProduct(*products, "B1");
    products->First();
    products->Edit();
    products->FieldByName("Obs").SetAsString("mudou");
    // Next posts the changed record before it moves. The caller sees no separate step: the state
    // is browse again and the following record is current.
    products->Next();
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "B1");
    products->First();
    EXPECT_EQ(products->FieldByName("Obs").AsString(), "mudou");

    products->Insert();
    // The new record was never touched, so leaving it cancels it. Posting it would fail instead,
    // because its reference is blank.
    products->Last();
    EXPECT_EQ(products->RecordCount(), 2);
    // Deleting while inserting drops the new record only.
    products->Insert();
    products->Delete();
    EXPECT_EQ(products->RecordCount(), 2);
}

TEST_F(CatalogueTest, EditingNeedsEditModeAndEditOnAnEmptyTableInserts)
{
    TCatalogue store(path);
    auto products = store.Products();
    // The table is empty and the data set is browsing, so there is no record to write to and none
    // to delete. Edit turns this case into an insert instead of failing.
    EXPECT_THROW(products->FieldByName("Referencia").SetAsString("X"), EDatabaseError);
    EXPECT_THROW(products->Delete(), EDatabaseError);
    products->Edit();
    EXPECT_EQ(products->State(), TDataSetState::dsInsert);
    products->Cancel();
    EXPECT_THROW(products->FieldByName("Nada"), EDatabaseError);
}

TEST_F(CatalogueTest, BoundObjectsMayGoInAnyOrder)
{
    TCatalogue store(path);
    auto products = store.Products();
    {
        // Held by a pointer so that the source can be destroyed while the link attached to it is
        // still alive, the reverse of the usual order.
        auto source = std::make_unique<TDataSource>(products.get());
        RecordingLink link;
        link.SetDataSource(source.get());
        source.reset();  // the link forgets its source
        EXPECT_EQ(link.DataSource(), nullptr);
    }
    TDataSource source(products.get());
    RecordingLink link;
    link.SetDataSource(&source);
    // Both the source and the link outlive the data set here. Their destructors still run at the
    // end of the test, and must not reach back to it.
    products.reset();  // the source forgets its data set
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

// --- photos ---

TEST_F(CatalogueTest, APhotoLoadsFromABitmapOrJpegFileChosenByItsExtension)
{
    // The two pictures differ in format and size, so a mix-up between the two records would show
    // in either the bytes or the dimensions.
    const std::string bmp = BmpBytes(9, 4, clGreen), jpeg = JpegBytes(16, 8);
    WriteBytes(dir.Path("foto.bmp"), bmp);
    // The capital extension must be recognised like a small one, and the accented name must reach
    // the file system intact.
    WriteBytes(dir.Path("Foto Ação.JPG"), jpeg);
    TCatalogue store(path);
    auto products = store.Products();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("F1");
    products->FieldByName("Foto").LoadPictureFromFile(dir.Path("foto.bmp"));
    products->Post();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("F2");
    products->FieldByName("Foto").LoadPictureFromFile(dir.Path("Foto Ação.JPG"));
    products->Post();

    products->First();
    EXPECT_TRUE(products->FieldByName("Foto").PictureBytes() == bmp);
    // Decoding the stored bytes is checked apart from comparing them: the picture must come out at
    // the 9 by 4 pixels that were painted.
    TPicture picture;
    products->FieldByName("Foto").LoadIntoPicture(picture);
    EXPECT_EQ(picture.Width(), 9);
    EXPECT_EQ(picture.Height(), 4);
    products->Next();
    EXPECT_EQ(products->FieldByName("Foto").PictureFormat(), "JPEG");
    EXPECT_TRUE(products->FieldByName("Foto").PictureBytes() == jpeg);

    // Cleared, the photo is gone from the file as well.
    products->Edit();
    products->FieldByName("Foto").Clear();
    products->Post();
    TCatalogue again(path);
    auto reread = again.Products();
    // F2, whose photo was cleared, is last in reference order. A record without a photo answers
    // with empty bytes and does not throw.
    reread->Last();
    EXPECT_TRUE(reread->FieldByName("Foto").IsNull());
    EXPECT_EQ(reread->FieldByName("Foto").PictureBytes(), "");
}

TEST_F(CatalogueTest, ABadPhotoFileIsReportedAndThePhotoKeptAsItWas)
{
    const std::string good = BmpBytes(5, 5, clRed);
    std::string damaged = good;
    // A bitmap begins with a 14-byte file header, normally followed by 40 bytes of image
    // information. Byte 30 therefore falls inside the second part, before any pixels.
    damaged.resize(30);  // header cut inside the bitmap information
    WriteBytes(dir.Path("boa.bmp"), good);
    WriteBytes(dir.Path("danificada.bmp"), damaged);
    WriteBytes(dir.Path("texto.bmp"), "isto não é uma imagem");
    // The extension chooses the decoder, so sound JPEG content under a .bmp name is refused and
    // not guessed from its first bytes.
    WriteBytes(dir.Path("jpeg-com-nome.bmp"), JpegBytes(4, 4));
    // The blank after \xE0 is needed: a hexadecimal escape takes in all the hex digits that
    // follow, and the c of "cut" is one.
    WriteBytes(dir.Path("quebrada.jpg"), "\xFF\xD8\xFF\xE0 cut");
    WriteBytes(dir.Path("foto.gif"), "GIF89a");
    // A bitmap file beyond the size limit (sparse: it takes no room on the disk).
    WriteBytes(dir.Path("enorme.bmp"), good);
    // 81 << 20 is 84,934,656 bytes, one binary megabyte over the 80 named in the message. The file
    // still starts with a sound bitmap, so its size is the reason it is refused.
    std::filesystem::resize_file(dir.Path("enorme.bmp"), 81u << 20);

    TCatalogue store(path);
    auto products = store.Products();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("F1");
    products->FieldByName("Foto").LoadPictureFromFile(dir.Path("boa.bmp"));
    products->Post();

    // A null message means that the exception type alone is checked.
    struct Case { const char* file; const char* message; };
    const Case cases[] = {
        {"danificada.bmp", nullptr},
        {"texto.bmp", nullptr},
        {"jpeg-com-nome.bmp", nullptr},
        {"quebrada.jpg", nullptr},
        {"foto.gif", "Unknown picture file extension (.gif)"},
        {"enorme.bmp", "o limite para bitmaps \xE9 de 80 MB"},
    };
    // One edit spans all the cases, so an attempt that left a trace would also be noticed in the
    // cases after it.
    products->Edit();
    for (const Case& c : cases) {
        try {
            products->FieldByName("Foto").LoadPictureFromFile(dir.Path(c.file));
            ADD_FAILURE() << c.file << " loaded";
        } catch (const EInvalidGraphic& e) {
            if (c.message)
                EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        // A failed load must neither replace the photo nor mark the record as modified; otherwise
        // a later post could save a change nobody made.
        EXPECT_TRUE(products->FieldByName("Foto").PictureBytes() == good) << c.file;
        EXPECT_FALSE(products->Modified()) << c.file;
    }
    // A file that cannot be opened is a different error from one that opens but holds no usable
    // picture.
    EXPECT_THROW(products->FieldByName("Foto").LoadPictureFromFile(dir.Path("nao-existe.bmp")),
                 EFOpenError);
    EXPECT_THROW(products->FieldByName("Foto").LoadPictureFromBytes("nada"), EInvalidGraphic);
    // Posting after the failed loads must store the earlier photo unchanged, which the second
    // catalogue then reads from the file.
    products->Post();
    TCatalogue again(path);
    EXPECT_TRUE(again.Products()->FieldByName("Foto").PictureBytes() == good);
}

// --- the report engine's view ---

TEST_F(CatalogueTest, TheReportEngineReadsSingleByteTextsAndPhotoBytes)
{
    const std::string photo = BmpBytes(3, 3, clYellow);
    TCatalogue store(path);
    {
        auto products = store.Products();
        products->Insert();
        products->FieldByName("Referencia").SetAsString("B-2");
        // The cup sign has no place in Windows-1252 and becomes a question mark in the report,
        // while é becomes the single byte E9. The stored text is UTF-8.
        products->FieldByName("Descricao").SetAsString("Caneca ☕ de café");
        products->FieldByName("CustoUnidade").SetAsString("1234.565");
        products->FieldByName("Imprimir").SetAsString("True");
        products->FieldByName("Foto").LoadPictureFromBytes(photo);
        products->Post();
        AddProduct(*products, "A-1", "True");
        AddProduct(*products, "C-3", "False");
    }
    auto printed = store.PrintedProducts();
    // The display format affects only the text given to the report. 1234.565 appears there as
    // 1.234,56, not rounded up to 1.234,57, and AsString still returns all three decimals.
    printed->FieldByName("CustoUnidade").SetDisplayFormat(TField::TDisplayFormat{});
    // From here the data set is used through the interface the report engine sees, while printed
    // still reaches the same object and the same current record.
    IRlDataSet& report = *printed;
    std::vector<AnsiString> refs, descriptions, costs;
    for (report.First(); !report.Eof(); report.Next()) {
        // The lower-case name is intended: the report looks fields up without regard to case, as
        // HasField("FOTO") shows below.
        refs.push_back(report.FieldText("referencia"));
        descriptions.push_back(report.FieldText("Descricao"));
        costs.push_back(report.FieldText("CustoUnidade"));
    }
    EXPECT_EQ(refs, (std::vector<AnsiString>{"A-1", "B-2"}));
    EXPECT_EQ(descriptions[1], "Caneca ? de caf\xE9");  // Windows-1252
    EXPECT_EQ(costs, (std::vector<AnsiString>{"", "1.234,56"}));
    EXPECT_EQ(printed->FieldByName("CustoUnidade").AsString(), "1234.565");
    EXPECT_TRUE(report.HasField("FOTO"));
    EXPECT_FALSE(report.HasField("Nada"));
    // For a report an unknown field is simply empty, where FieldByName would throw.
    EXPECT_EQ(report.FieldText("Nada"), "");
    // B-2, the record with the photo, is second in order, so one step from the first reaches it.
    report.First();
    report.Next();
    EXPECT_TRUE(report.FieldBytes("Foto") == photo);
    // Text and photo fields are kept apart: asking a text for bytes, or a photo for text, gives an
    // empty result.
    EXPECT_EQ(report.FieldBytes("Descricao"), "");
    EXPECT_EQ(report.FieldText("Foto"), "");
    printed->Close();
    EXPECT_FALSE(report.Active());
    // A closed data set reports Eof even after First, so a report's loop over it ends without
    // reading a record.
    report.First();
    EXPECT_TRUE(report.Eof());
}

TEST_F(CatalogueTest, TheReportTextOfAStoredValueDropsControlCharactersInEitherEncoding)
{
    // Tabs and line breaks stay, other control characters below the blank go, and the byte 7F is
    // kept. The third literal is written in pieces because b and c are hex digits: joined up, they
    // would be read as part of the escapes before them.
    struct Case {
        const char* stored;  // UTF-8
        AnsiString text;
    } cases[] = {
        {"Caneca azul", "Caneca azul"},
        {"linha 1\r\nlinha 2\tfim", "linha 1\r\nlinha 2\tfim"},  // laid out by the labels
        {"a\x01" "b\x1B" "c\x7F", "abc\x7F"},
        {"caf\xC3\xA9\x07!", "caf\xE9!"},
        {"\x02\x03", ""},
    };
    TCatalogue store(path);
    auto products = store.Products();
    for (const Case& c : cases) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString("R");
        products->FieldByName("Obs").SetAsString(c.stored);
        products->Post();
        EXPECT_EQ(products->FieldText("Obs"), c.text) << c.stored;
        // Frees the reference "R" for the next turn, since the same one cannot be stored twice.
        products->Delete();
    }
}

TEST_F(CatalogueTest, ThePhotoReadForARecordIsItsOwnAfterMovesEditsDeletesAndOtherWriters)
{
    // The three bitmaps have the same dimensions, so a photo kept from the wrong record could not
    // be noticed by its size, only by its bytes.
    const std::string red = BmpBytes(4, 3, clRed), blue = BmpBytes(4, 3, clBlue), green = BmpBytes(4, 3, clGreen),
                      jpeg = JpegBytes(8, 8);
    TCatalogue store(path);
    auto products = store.Products();
    for (const auto& [ref, photo] : std::vector<std::pair<std::string, std::string>>{{"A", red}, {"B", blue}, {"C", ""}}) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString(ref);
        // C gets no photo at all, which gives a record whose right answer is empty bytes beside
        // two that have some.
        if (!photo.empty())
            products->FieldByName("Foto").LoadPictureFromBytes(photo);
        products->Post();
    }
    IRlDataSet& report = *products;
    // The report's view and the bound controls' view (which keeps the photo) agree.
    auto photo = [&] {
        // The report is asked before and after the field itself, so the answer is compared both
        // when the field may not have fetched the photo yet and when it has.
        const std::string printed = report.FieldBytes("Foto");
        const std::string shown = products->FieldByName("Foto").PictureBytes();
        EXPECT_TRUE(report.FieldBytes("Foto") == shown);
        EXPECT_TRUE(printed == shown);
        return shown;
    };
    // Back and forth, each record's own, asked once or twice.
    products->First();
    EXPECT_TRUE(photo() == red);
    EXPECT_TRUE(photo() == red);
    products->Next();
    EXPECT_TRUE(photo() == blue);
    products->Next();
    EXPECT_EQ(photo(), "");
    products->First();
    EXPECT_TRUE(photo() == red);

    // An edit shows the photo being entered, and the stored one again when cancelled.
    products->Edit();
    products->FieldByName("Foto").LoadPictureFromBytes(green);
    EXPECT_TRUE(photo() == green);
    products->Cancel();
    EXPECT_TRUE(photo() == red);
    products->Edit();
    products->FieldByName("Foto").LoadPictureFromBytes(green);
    products->Post();
    EXPECT_TRUE(photo() == green);
    products->Edit();
    products->FieldByName("Foto").Clear();
    products->Post();
    EXPECT_EQ(photo(), "");

    // Another window's save and another program's write reach it once it reads again.
    auto other = store.Products();
    // This second data set on the same store stands for another window. Its save does not show in
    // the first one until Refresh.
    ASSERT_TRUE(other->Locate("Referencia", "B"));
    other->Edit();
    other->FieldByName("Foto").LoadPictureFromBytes(green);
    other->Post();
    products->Refresh();
    ASSERT_TRUE(products->Locate("Referencia", "B"));
    EXPECT_TRUE(photo() == green);
    {
        sqlite3* raw = nullptr;
        // A plain SQLite connection plays the other program. It sets the format together with the
        // bytes, because the picture changes from a bitmap to a JPEG.
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "UPDATE Produtos SET Foto = ?, FotoFormato = 'JPEG' WHERE Referencia = 'B'",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes while binding.
        sqlite3_bind_blob(st, 1, jpeg.data(), int(jpeg.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    // The reload keeps B as the current record, so the photo asked for next is the one just
    // written and not that of the first record.
    EXPECT_TRUE(products->RefreshIfChanged());
    EXPECT_TRUE(photo() == jpeg);

    // Deleted, the record that takes its place shows its own (none).
    products->Delete();
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "C");
    EXPECT_EQ(photo(), "");
    products->First();
    EXPECT_EQ(photo(), "");  // A's was cleared above
}

// A report that printed a photo once takes it again by its id; so the id must move with
// every write that can change the stored bytes, whoever makes it.
TEST_F(CatalogueTest, APhotosIdStaysWhileNothingIsWrittenAndMovesWithEveryWrite)
{
    TCatalogue store(path);
    auto products = store.Products();
    for (const char* ref : {"A", "B"}) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString(ref);
        products->FieldByName("Foto").LoadPictureFromBytes(BmpBytes(4, 3, clRed));
        products->Post();
    }
    auto other = store.Products();
    // Opens and closes its own connection for each statement, so the store sees the change as one
    // made from outside.
    auto otherProgram = [&](const char* sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    };
    // Lives outside the cases because one case opens the transaction and the next one ends it by
    // destroying it, which rolls the write back.
    std::unique_ptr<TTransaction> open;
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The cases run in this order, each compared with the id left by the one before. The rollback
    // moves the id too: a report may have taken the uncommitted bytes under the previous id, and
    // they no longer match the store.
    const Case cases[] = {
        {"nothing written, records run through again", [] {}, false},
        {"the photo read", [&] { (void)products->FieldBytes("Foto"); }, false},
        {"another window's save", [&] {
             other->First();
             other->Edit();
             other->FieldByName("Foto").LoadPictureFromBytes(BmpBytes(4, 3, clBlue));
             other->Post();
         }, true},
        {"another program's write", [&] { otherProgram("UPDATE Produtos SET Foto = x'00' WHERE Referencia = 'A'"); },
         true},
        {"a write of this connection not committed yet", [&] {
             open = std::make_unique<TTransaction>(store.Database());
             TStatement(store.Database(), "UPDATE Produtos SET Foto = NULL, FotoFormato = NULL WHERE Referencia = 'A'").Execute();
         }, true},
        {"that write rolled back", [&] { open.reset(); }, true},
    };
    IRlDataSet& report = *products;
    report.First();
    std::optional<TRlBytesId> before = report.FieldBytesId("Foto");
    ASSERT_TRUE(before);
    for (const Case& c : cases) {
        c.act();
        // The data set is moved to its first record but not refreshed, so the id must follow the
        // store itself and not just what this data set last read.
        report.First();
        const std::optional<TRlBytesId> after = report.FieldBytesId("Foto");
        ASSERT_TRUE(after) << c.what;
        EXPECT_EQ(*after != *before, c.moves) << c.what;
        // Carries the id forward, so each case is measured on its own and not against the very
        // first id.
        before = after;
    }
    // Each record, field and opening has its own; editing and a text field have none.
    report.Next();
    EXPECT_NE(report.FieldBytesId("Foto"), before);
    EXPECT_EQ(report.FieldBytesId("Descricao"), std::nullopt);
    products->Edit();
    // While a record is being edited its photo may be one that was never saved, so no id is given
    // under which a report could keep it.
    EXPECT_EQ(report.FieldBytesId("Foto"), std::nullopt);
    products->Cancel();
    TCatalogue again(path);
    auto same = again.Products();
    same->First();
    products->First();
    // The same record with the same stored bytes gets a different id in another catalogue, so ids
    // must not be compared between stores.
    EXPECT_NE(static_cast<IRlDataSet&>(*same).FieldBytesId("Foto"), report.FieldBytesId("Foto"));
}

// A report reads the photos of the next records apart, on a connection of its own: what
// it gets is what asking each record would give, or nothing where it cannot be sure.
TEST_F(CatalogueTest, PhotosReadAheadAreWhatEachRecordGivesOrNone)
{
    // The second entry is empty on purpose: a record without a photo must be told apart from a
    // photo that was not read.
    const std::vector<std::string> photos = {BmpBytes(4, 3, clRed), "", JpegBytes(8, 8), BmpBytes(5, 2, clBlue)};
    TCatalogue store(path);
    auto products = store.Products();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString("R" + std::to_string(i));
        if (!photos[i].empty())
            products->FieldByName("Foto").LoadPictureFromBytes(photos[i]);
        products->Post();
    }
    IRlDataSet& report = *products;
    report.First();
    // Starts one record after the current one and asks for up to ten. With four records only three
    // follow, so three ids come back, in record order.
    const std::optional<TRlBytesAhead> ahead = report.FieldBytesAhead("Foto", 1, 10);
    ASSERT_TRUE(ahead);
    ASSERT_EQ(ahead->Ids.size(), 3u) << "the records after the first, up to the last";
    // The limit is 1,048,576 bytes, far more than these small pictures need, so none of the three
    // is held back.
    const std::vector<std::optional<std::string>> read = ahead->Read(1 << 20);
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        report.Next();
        EXPECT_EQ(report.FieldBytesId("Foto"), ahead->Ids[i]) << i;
        // R1 has no photo, yet its entry has a value, the empty string. An entry without a value
        // means that the reader did not answer for that record.
        ASSERT_TRUE(read[i]) << i;
        EXPECT_TRUE(*read[i] == report.FieldBytes("Foto")) << i;
    }
    // The connection kept from that read sees what another program writes afterwards.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "UPDATE Produtos SET Foto = x'424D00' WHERE Referencia = 'R3'", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    // Index 2 is R3, the record the other program has just changed; the entries count from the
    // first record after the current one, R0.
    const std::vector<std::optional<std::string>> again = ahead->Read(1 << 20);
    ASSERT_TRUE(again[2]);
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(*again[2], std::string("BM\0", 3));
    // Past the limit the rest is left to the data set; the first is always read.
    const std::vector<std::optional<std::string>> limited = ahead->Read(0);
    // With a limit of 0, R1 is empty and uses nothing, so R2 is still read as the first photo that
    // has bytes. R3 would come after the limit is passed and gets no value.
    EXPECT_TRUE(limited[0] && limited[0]->empty());
    EXPECT_TRUE(limited[1] && *limited[1] == photos[2]);
    EXPECT_FALSE(limited[2]);

    report.First();
    EXPECT_FALSE(report.FieldBytesAhead("Descricao", 1, 2));
    // Only three records follow R0, so starting at the fourth leaves nothing to read.
    EXPECT_FALSE(report.FieldBytesAhead("Foto", 4, 2)) << "nothing after the last";
    {
        TTransaction open(store.Database());
        EXPECT_FALSE(report.FieldBytesAhead("Foto", 1, 2)) << "this connection may hold what others cannot see";
    }
    // Another file put in its place is not read from.
    const std::optional<TRlBytesAhead> stale = report.FieldBytesAhead("Foto", 1, 2);
    ASSERT_TRUE(stale);
    {
        // The block closes the new catalogue before its file is moved over the first one. The
        // store opened at the start still exists, but the path now leads to another file.
        TCatalogue other(dir.Path("other.db"));
    }
    std::filesystem::rename(dir.Path("other.db"), path);
    // An entry without a value tells the report to ask the data set instead, so photos from the
    // new file are not mixed with the records of the old one.
    for (const auto& bytes : stale->Read(1 << 20))
        EXPECT_FALSE(bytes);
}

TEST_F(CatalogueTest, TheRecordVersionMovesWithEveryChangeOfWhatTheFieldsRead)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A");
    AddProduct(*products, "B");
    auto other = store.Products();
    // Puts the data set on A, so that the "next" case has a record to move to.
    products->First();
    struct Case {
        const char* what;
        std::function<void(TDataSet&)> act;
        bool moves;
    };
    // The order is part of the test: typing needs the edit before it, the post ends that edit, and
    // the cancels end the second edit and the insert. A case added in between must leave the state
    // that the next one expects.
    const Case cases[] = {
        {"reading a text", [](TDataSet& ds) { (void)ds.FieldText("Referencia"); }, false},
        {"reading the photo", [](TDataSet& ds) { (void)ds.FieldBytes("Foto"); }, false},
        {"next", [](TDataSet& ds) { ds.Next(); }, true},
        {"first", [](TDataSet& ds) { ds.First(); }, true},
        {"refresh", [](TDataSet& ds) { ds.Refresh(); }, true},
        {"edit", [](TDataSet& ds) { ds.Edit(); }, true},
        {"a value typed", [](TDataSet& ds) { ds.FieldByName("Descricao").SetAsString("x"); }, true},
        {"post", [](TDataSet& ds) { ds.Post(); }, true},
        {"edit again", [](TDataSet& ds) { ds.Edit(); }, true},
        {"cancel", [](TDataSet& ds) { ds.Cancel(); }, true},
        {"insert", [](TDataSet& ds) { ds.Insert(); }, true},
        {"cancelled insert", [](TDataSet& ds) { ds.Cancel(); }, true},
        {"another window's save, read", [&other](TDataSet& ds) {
             // The other data set was opened before the post a few cases up, so it reads again
             // before it edits its record.
             other->Refresh();
             other->Edit();
             other->FieldByName("Descricao").SetAsString("y");
             other->Post();
             EXPECT_TRUE(ds.RefreshIfChanged());
         }, true},
        {"delete", [](TDataSet& ds) { ds.Delete(); }, true},
        {"filter", [](TDataSet& ds) { ds.SetFilter("Imprimir", "False"); }, true},
        {"close", [](TDataSet& ds) { ds.Close(); }, true},
        {"open", [](TDataSet& ds) { ds.Open(); }, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = products->RecordVersion();
        // Only a difference is asked for, not an increase or its size, so callers should compare
        // versions for equality and nothing more.
        c.act(*products);
        EXPECT_EQ(products->RecordVersion() != before, c.moves) << c.what;
    }
}

// --- opening older and foreign files ---

TEST_F(CatalogueTest, AnEmptyVersionZeroFileGetsTheCurrentSchema)
{
    // The two files differ in how they are empty: one has no bytes at all, the other was made by
    // SQLite with version 0 and no tables. Both must end up with the current schema and the one
    // company record.
    for (bool sqliteHeader : {false, true}) {
        const std::string file = dir.Path(sqliteHeader ? "v0.db" : "empty.db");
        if (sqliteHeader) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            sqlite3_exec(db, "PRAGMA user_version = 0; VACUUM", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            WriteBytes(file, "");
        }
        TCatalogue store(file);
        EXPECT_EQ(store.Database().SchemaVersion(), catalogue::kSchemaVersion);
        EXPECT_EQ(store.Company()->RecordCount(), 1);
        // Every field the data sets name is a column of its table.
        for (const TTableDef* def : {&catalogue::EmpresaTable(), &catalogue::ProdutosTable(),
                                     &catalogue::RepresentantesTable()}) {
            TStatement columns(store.Database(),
                               "SELECT name FROM pragma_table_info(?)");
            columns.Bind(1, def->Name);
            std::vector<std::string> names;
            while (columns.Step())
                names.push_back(columns.Text(0));
            // Checks one direction only: a column that no field names, such as the id, is not an
            // error.
            for (const TFieldDef& f : def->Fields) {
                EXPECT_NE(std::find(names.begin(), names.end(), f.Name), names.end()) << f.Name;
                // A picture takes two columns, one for the bytes and one for the format, as Foto
                // and FotoFormato do.
                if (f.Type == TFieldType::ftPicture)
                    EXPECT_NE(std::find(names.begin(), names.end(), TTableDef::FormatColumn(f)),
                              names.end());
            }
        }
    }
}

TEST_F(CatalogueTest, AForeignOrNewerDatabaseIsRefusedAndKept)
{
    struct Case { const char* name; const char* sql; };
    // The first file has version 0 like an empty one, but its table shows that it belongs to
    // something else. The second has a table name this program uses and a version above its own.
    // Neither may be upgraded or filled in.
    const Case cases[] = {
        {"another program's", "CREATE TABLE Clientes (nome TEXT); INSERT INTO Clientes VALUES ('x')"},
        {"a newer Mercalis's", "CREATE TABLE Produtos (id INTEGER PRIMARY KEY); PRAGMA user_version = 9"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.Path(std::string(c.name) + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const std::string before = ReadBytes(file);
        EXPECT_THROW(TCatalogue store(file), EDatabaseError) << c.name;
        // Comparing the whole file also catches a change that left the tables alone, such as a new
        // version number.
        EXPECT_TRUE(ReadBytes(file) == before) << c.name << ": the file was changed";
    }
}

// Runs SQL on the file as another program would, the tables' rules switched off.
void RawSql(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    // ASSERT ends only this helper, not the calling test, which goes on with the file as it is.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so sqlite3_free must release it; given null, that call does
    // nothing.
    sqlite3_free(error);
    sqlite3_close(db);
}

TDatabase::Options ReadOnly()
{
    TDatabase::Options o;
    o.ReadOnly = true;
    return o;
}

TEST_F(CatalogueTest, AFileThatIsNotACatalogueIsRefusedForReadingAndKept)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A file of zero bytes opened for writing would get a new schema. A reader may not write one,
    // so the same file is refused here.
    const Case cases[] = {{"zero bytes", ""}, {"text", "Referencia;Descricao\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Path(std::string(c.name) + ".db");
        WriteBytes(file, c.bytes);
        EXPECT_THROW(TCatalogue store(file, ReadOnly()), EDatabaseError);
        EXPECT_TRUE(ReadBytes(file) == c.bytes) << "the file was changed";
    }
    EXPECT_THROW(TCatalogue store(dir.Path("missing.db"), ReadOnly()), EDatabaseError);
    // Opening for reading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing.db")));
}

TEST_F(CatalogueTest, AReaderChangesNothingAndIsRefusedEveryWrite)
{
    {
        TCatalogue store(path);
        auto products = store.Products();
        AddProduct(*products, "A-1", "True");
    }
    // Taken after the first store has closed, so none of its own writes can still change the file.
    const std::string before = ReadBytes(path);
    TCatalogue reader(path, ReadOnly());
    auto products = reader.Products();
    EXPECT_EQ(References(*products), (std::vector<std::string>{"A-1"}));
    // Editing works on values in memory and is allowed on a reader; the refusal comes when Post
    // tries to write them.
    products->Edit();
    products->FieldByName("Descricao").SetAsString("mudada");
    EXPECT_THROW(products->Post(), EDatabaseError);
    EXPECT_THROW(reader.SetAllPrintFlags(false), EDatabaseError);
    EXPECT_TRUE(ReadBytes(path) == before);
}

TEST_F(CatalogueTest, AValueOutsideTheRulesIsNamedByTableColumnAndRecordAndTheFileOpens)
{
    struct Case {
        const char* sql;
        std::vector<std::string> parts;  // what the one warning names
    };
    // A warning names the record by its reference in quotes. In the last case the reference itself
    // is the blank value, so the record is named by its number instead.
    const Case cases[] = {
        {"UPDATE Produtos SET Imprimir = 'Yes' WHERE Referencia = 'B-2'", {"Produtos", "Imprimir", "\"B-2\"", "\"Yes\""}},
        {"UPDATE Produtos SET FotoFormato = 'GIF', Foto = x'00' WHERE Referencia = 'A-1'",
         {"Produtos", "FotoFormato", "\"A-1\"", "\"GIF\""}},
        {"UPDATE Produtos SET Referencia = '  ' WHERE Referencia = 'A-1'", {"Produtos", "Referencia", "registro 1"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Each case gets its own file, since exactly one warning is expected and values broken by
        // earlier cases would add theirs.
        const std::string file = dir.Path("rules" + std::to_string(++n) + ".db");
        {
            TCatalogue store(file);
            auto products = store.Products();
            AddProduct(*products, "A-1", "True");
            AddProduct(*products, "B-2", "True");
        }
        RawSql(file, (std::string("PRAGMA ignore_check_constraints = ON; ") + c.sql).c_str());
        // The reader goes first, so the writing store opens the file exactly as the SQL left it.
        // Both must give the same single warning.
        for (const bool readOnly : {true, false}) {
            std::unique_ptr<TCatalogue> store;
            ASSERT_NO_THROW(store = std::make_unique<TCatalogue>(file, readOnly ? ReadOnly() : TDatabase::Options()));
            ASSERT_EQ(store->Warnings().size(), 1u);
            const std::string warning = AnsiToUtf8(store->Warnings()[0]);
            for (const std::string& part : c.parts)
                EXPECT_NE(warning.find(part), std::string::npos) << warning;
            // A value that breaks a rule must not be reported as a damaged file; the records can
            // still be read.
            EXPECT_EQ(warning.find("danificado"), std::string::npos) << warning;
            EXPECT_EQ(store->Products()->RecordCount(), 2);
        }
    }
}

TEST_F(CatalogueTest, TheStoreRefusesAQuantityThatIsNotAWholeNumber)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A-1");
    // These are pieces of SQL, with their quotes, so they cover texts, an empty text and a real
    // number. The update goes past the field's own conversion, and the store has to refuse it.
    for (const char* value : {"'1.5'", "''", "'doze'", "2.5"}) {
        SCOPED_TRACE(value);
        try {
            TStatement st(store.Database(), std::string("UPDATE Produtos SET Quantidade = ") + value);
            st.Execute();
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseConstraint& e) {
            EXPECT_NE(AnsiToUtf8(e.Message()).find("Quantidade por caixa master"), std::string::npos) << e.Message();
        }
    }
    // A text that spells a whole number is accepted and reads back as 12. The statement bypassed
    // the data set, so a refresh is needed before the value shows.
    TStatement ok(store.Database(), "UPDATE Produtos SET Quantidade = '12'");
    EXPECT_NO_THROW(ok.Execute());
    products->Refresh();
    EXPECT_EQ(products->FieldByName("Quantidade").AsInteger(), 12);
}

TEST_F(CatalogueTest, AVersionOneFileGetsTheQuantityRuleAndReadsBeforeIt)
{
    {
        TCatalogue store(path);
        auto products = store.Products();
        AddProduct(*products, "A-1");
    }
    // As the first version left it: no rule on the quantity, and a blank one stored.
    RawSql(path, "DROP TRIGGER ProdutosQuantidadeInteira; DROP TRIGGER ProdutosQuantidadeInteiraAlterada; "
                 "UPDATE Produtos SET Quantidade = ''; PRAGMA user_version = 1");
    {
        // Opening for reading leaves the version at 1: the older file is read as it is and not
        // upgraded.
        TCatalogue reader(path, ReadOnly());
        EXPECT_EQ(reader.Database().SchemaVersion(), 1);
        EXPECT_EQ(reader.Products()->RecordCount(), 1);
    }
    // Opening for writing brings the file up to the current version even though it holds a
    // quantity the new rule forbids.
    TCatalogue store(path);
    EXPECT_EQ(store.Database().SchemaVersion(), catalogue::kSchemaVersion);
    auto products = store.Products();
    // Editing another field posts; the blank quantity is stored as no value.
    products->Edit();
    products->FieldByName("Descricao").SetAsString("Caneca");
    // The rule refuses an update that sets an empty quantity, so the post succeeds only because
    // the blank is written as no value.
    ASSERT_NO_THROW(products->Post());
    EXPECT_TRUE(products->FieldByName("Quantidade").IsNull());
    // Shows that the upgrade put the rule back: it holds again for new writes.
    TStatement bad(store.Database(), "UPDATE Produtos SET Quantidade = 'x'");
    EXPECT_THROW(bad.Execute(), EDatabaseConstraint);
}

TEST(CatalogueLocation, TheDefaultFileLivesInTheUsersDataFolder)
{
    QTemporaryDir home;
    // The environment belongs to the whole process, so the earlier value is kept and put back once
    // the path has been asked for.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const std::string p = TCatalogue::DefaultPath();
    qputenv("XDG_DATA_HOME", old);
    EXPECT_EQ(p, (home.path() + "/Mercalis/mercalis.db").toStdString());
    // DefaultPath also creates the folder; nothing else in this test does.
    EXPECT_TRUE(QDir(home.path() + "/Mercalis").exists());
}

}  // namespace

// --- staying current across windows and programs ---

TEST_F(CatalogueTest, ADataSetReadsAgainOnlyWhenTheFileHasChanged)
{
    TCatalogue store(path);
    auto mine = store.Products();
    auto other = store.Products();
    AddProduct(*mine, "A-1");
    // The second data set was opened before the product was added and keeps showing what it read
    // then.
    EXPECT_TRUE(other->IsEmpty());

    // What one data set saved reaches the other at its next check, and only once.
    EXPECT_TRUE(other->RefreshIfChanged());
    EXPECT_EQ(References(*other), std::vector<std::string>{"A-1"});
    EXPECT_FALSE(other->RefreshIfChanged());
    // A data set's own save does not count as a change for itself, so it has nothing to read
    // again.
    EXPECT_FALSE(mine->RefreshIfChanged());

    // A bulk change and a write by another program count too.
    store.SetAllPrintFlags(true);
    EXPECT_TRUE(other->RefreshIfChanged());
    EXPECT_EQ(other->FieldByName("Imprimir").AsString(), "True");
    {
        TCatalogue elsewhere(path);
        AddProduct(*elsewhere.Products(), "B-2");
    }
    EXPECT_TRUE(other->RefreshIfChanged());
    EXPECT_EQ(References(*other), (std::vector<std::string>{"A-1", "B-2"}));

    // A record being edited is not thrown away by a reload.
    AddProduct(*mine, "C-3");
    other->First();
    other->Edit();
    other->FieldByName("Descricao").SetAsString("typed");
    // C-3 is already in the file, yet the answer is false, because a reload would drop the typed
    // text. The change is not forgotten: the new product appears in the list after the post.
    EXPECT_FALSE(other->RefreshIfChanged());
    EXPECT_EQ(other->FieldByName("Descricao").AsString(), "typed");
    other->Post();
    EXPECT_EQ(References(*other), (std::vector<std::string>{"A-1", "B-2", "C-3"}));
}

TEST(CurrentCatalogue, IsWhatStartUpSet)
{
    StoreFolder dir;
    // The pointer is global to the process, so this also relies on no earlier test having left a
    // catalogue set.
    EXPECT_EQ(CurrentCatalogue(), nullptr);
    TCatalogue store(dir.Path("c.db"));
    SetCurrentCatalogue(&store);
    EXPECT_EQ(CurrentCatalogue(), &store);
    // The pointer does not own the store, which is a local object here. It must be cleared before
    // the store ends, or it would point to a destroyed object.
    SetCurrentCatalogue(nullptr);
    EXPECT_EQ(CurrentCatalogue(), nullptr);
}

// --- search as you type, saving in place ---

TEST_F(CatalogueTest, SearchByReferencePrefixFindsTheFirstMatchIgnoringCase)
{
    TCatalogue store(path);
    auto products = store.Products();
    for (const char* r : {"PRATO-1", "can-020", "CAN-010", "Caneca", "ÇÃO-1", "Z"})
        AddProduct(*products, r);
    struct Case { const char* typed; const char* found; };
    // When several references fit, the first in order is taken, so "C" and "can" stop at CAN-010.
    // One more letter narrows it: "cane" skips both numbered references. An empty entry fits any
    // reference and finds the first record.
    const Case cases[] = {
        {"C", "CAN-010"},      {"can", "CAN-010"}, {"CAN-02", "can-020"}, {"cane", "Caneca"},
        {"p", "PRATO-1"},      {"PRATO-1", "PRATO-1"}, {"z", "Z"},       {"ÇÃ", "ÇÃO-1"},
        {"", "CAN-010"},
    };
    for (const Case& c : cases) {
        // Starts from the end, so a search that only looked forward from the current record would
        // fail.
        products->Last();
        ASSERT_TRUE(products->LocatePrefix("Referencia", c.typed)) << c.typed;
        EXPECT_EQ(products->FieldByName("Referencia").AsString(), c.found) << c.typed;
    }
    // Nothing begins with these: the record stays, and nothing is read again.
    ASSERT_TRUE(products->Locate("Referencia", "Caneca"));
    // Covers a prefix longer than the stored reference, "PRATO-10", and entries that would sort
    // before or after the matching records. Blanks in front are not trimmed here, unlike when a
    // reference is entered.
    for (const char* missing : {"CANX", "PRATO-10", "A", "Zz", " can"}) {
        EXPECT_FALSE(products->LocatePrefix("Referencia", missing)) << missing;
        EXPECT_EQ(products->FieldByName("Referencia").AsString(), "Caneca") << missing;
    }
    // The prefix search refuses the description, although Locate accepts that field.
    EXPECT_THROW(products->LocatePrefix("Descricao", "x"), EDatabaseError);

    // Only among the records a filter selects.
    products->First();
    products->Edit();
    products->FieldByName("Imprimir").SetAsString("True");
    products->Post();  // CAN-010
    // Opened after the flag was saved, so it holds CAN-010 alone. "can-02" would fit a product in
    // the table, but the filter hides it.
    auto printed = store.PrintedProducts();
    EXPECT_FALSE(printed->LocatePrefix("Referencia", "can-02"));
    EXPECT_TRUE(printed->LocatePrefix("Referencia", "can-0"));
}

TEST_F(CatalogueTest, SearchWhileEditingPostsOnlyWhenItMovesAndStaysWhenThePostFails)
{
    TCatalogue store(path);
    auto products = store.Products();
    for (const char* r : {"A1", "B1", "C1"})
        AddProduct(*products, r);
    products->First();
    products->Edit();
    products->FieldByName("Obs").SetAsString("digitado");
    // The record being edited is the one found, or none is: nothing is posted.
    EXPECT_TRUE(products->LocatePrefix("Referencia", "a"));
    EXPECT_FALSE(products->LocatePrefix("Referencia", "x"));
    // Finding the record already being edited, or none, is no move, so the edit goes on with its
    // text.
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
    EXPECT_EQ(products->FieldByName("Obs").AsString(), "digitado");

    // Another record: posted first, then moved.
    EXPECT_TRUE(products->LocatePrefix("Referencia", "c"));
    EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "C1");

    // A post that the store refuses keeps the record and what was typed.
    products->Edit();
    // Ignoring case this is the stored B1, so the post that must come before the move is bound to
    // be refused.
    products->FieldByName("Referencia").SetAsString("b1");
    products->FieldByName("Obs").SetAsString("não perder");
    EXPECT_THROW(products->LocatePrefix("Referencia", "A"), EDatabaseConstraint);
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "b1");
    EXPECT_EQ(products->FieldByName("Obs").AsString(), "não perder");
    // Gives up the refused edit, which brings back the reference C1 and leaves the data set
    // browsing for the insert below.
    products->Cancel();
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "C1");

    // A new record moved away from is posted where its reference puts it.
    products->Insert();
    products->FieldByName("Referencia").SetAsString("B2");
    EXPECT_TRUE(products->LocatePrefix("Referencia", "A"));
    EXPECT_EQ(References(*products), (std::vector<std::string>{"A1", "B1", "B2", "C1"}));
}

TEST_F(CatalogueTest, SearchFindsAProductAnotherProgramAddedSinceTheRead)
{
    TCatalogue store(path);
    auto products = store.Products();
    AddProduct(*products, "A1");
    {
        // The second catalogue stands for another program. The first data set is not refreshed by
        // the test, so the search has to notice the new record itself.
        TCatalogue elsewhere(path);
        AddProduct(*elsewhere.Products(), "M-NOVO");
    }
    EXPECT_TRUE(products->LocatePrefix("Referencia", "m-"));
    EXPECT_EQ(products->FieldByName("Referencia").AsString(), "M-NOVO");
    // The count includes the new record, so the search brought the whole list up to date and did
    // not just jump to one record.
    EXPECT_EQ(products->RecordCount(), 2);
}

// A save places its one record instead of reading the table again; the order and the
// filter must come out as a fresh read gives them.
TEST_F(CatalogueTest, SavesAndDeletesKeepTheOrderAndFilterAFreshReadGives)
{
    TCatalogue store(path);
    struct Order { const char* field; bool printedOnly; };
    const Order orders[] = {{"Referencia", false}, {"CustoUnidade", false}, {"Quantidade", false},
                            {"Descricao", false}, {"Referencia", true}};
    const char* refs[] = {"b", "A", "a-2", "Ç1", "ç1", "10", "9", "B_", "b-", "Zé", "ze"};
    // "1e3" is never entered: the loop skips it, so in that turn the cost stays as it was, empty
    // on a new record.
    const char* costs[] = {"", "10", "9.5", "-1", "0.10", "100", "1e3"};
    const char* quantities[] = {"", "12", "-3", "0", "7"};
    const char* descriptions[] = {"", "caneca", "Caneca", "árvore", "B"};
    // A fixed start value gives the same steps in every run, so a failure repeats at the same step
    // number.
    std::uint32_t seed = 12345;
    const auto pick = [&](std::size_t n) {
        // Unsigned arithmetic wraps at 32 bits. The low bits of such a sequence repeat quickly, so
        // the lowest eight are dropped. The first call gives seed 3554416254, then 13884438 after
        // the shift, and pick(4) returns 2.
        seed = seed * 1103515245u + 12345u;
        return std::size_t((seed >> 8) % n);
    };
    const auto keys = [](TDataSet& ds) {
        // Record keys are compared and not field values: many records share a cost or a quantity,
        // and their order among equals must match a fresh read too.
        std::vector<std::int64_t> k;
        for (ds.First(); !ds.Eof(); ds.Next())
            k.push_back(ds.Key());
        return k;
    };
    int n = 0;
    // The store is not emptied between orders, so each one starts with the records the last one
    // left; the counter n runs on and keeps the references unique.
    for (const Order& o : orders) {
        auto mine = o.printedOnly ? store.PrintedProducts() : store.Products();
        mine->SetOrder(o.field);
        for (int step = 0; step < 60; ++step) {
            // 3 deletes, 0 inserts, and 1 or 2 edits an existing record. An empty data set forces
            // an insert whatever was picked, as in the very first step, where 2 comes up.
            const std::size_t op = pick(4);
            if (op == 3 && !mine->IsEmpty()) {
                mine->SetRecNo(int(pick(std::size_t(mine->RecordCount()))) + 1);
                mine->Delete();
            } else {
                if (op == 0 || mine->IsEmpty()) {
                    mine->Insert();
                    mine->FieldByName("Referencia").SetAsString(std::string(refs[pick(std::size(refs))]) +
                                                                "#" + std::to_string(++n));
                } else {
                    // pick returns 0 up to the count less one, and record numbers start at 1.
                    mine->SetRecNo(int(pick(std::size_t(mine->RecordCount()))) + 1);
                    mine->Edit();
                }
                const char* cost = costs[pick(std::size(costs))];
                if (std::string(cost) != "1e3")
                    mine->FieldByName("CustoUnidade").SetAsString(cost);
                mine->FieldByName("Quantidade").SetAsString(quantities[pick(std::size(quantities))]);
                mine->FieldByName("Descricao").SetAsString(descriptions[pick(std::size(descriptions))]);
                const bool print = pick(3) != 0;
                mine->FieldByName("Imprimir").SetAsBoolean(print);
                const std::int64_t before = mine->Key();
                mine->Post();
                // The saved record stays current unless the filter now leaves it out.
                if (before != 0 && (print || !o.printedOnly))
                    EXPECT_EQ(mine->Key(), before) << o.field << " step " << step;
            }
            // A new data set with the same order and filter reads the table afresh and serves as
            // the expected result.
            auto fresh = o.printedOnly ? store.PrintedProducts() : store.Products();
            fresh->SetOrder(o.field);
            // Stops at the first difference, because later steps would build on a list that is
            // already out of order.
            ASSERT_EQ(keys(*mine), keys(*fresh)) << o.field << (o.printedOnly ? " printed" : "")
                                                 << " step " << step;
        }
    }
}

TEST_F(CatalogueTest, ALargePhotoImportsSavesAndReadsBack)
{
    // A camera's 6000 x 4000 pixels, as JPEG and as bitmaps of 256 colours (24 MB) and of
    // 24 bits (72 MB): the product window's dialog offers bitmaps only.
    for (const auto& [file, format] : {std::pair{"grande.bmp", pf8bit}, std::pair{"grande24.bmp", pf24bit}}) {
        // The larger bitmap's 72,000,000 bytes of pixels stay below the 80 MB limit on bitmap
        // files, so both must be accepted.
        TBitmap bitmap(6000, 4000, format);
        bitmap.Canvas().Brush().SetColor(clTeal);
        bitmap.Canvas().FillRect(TRect{0, 0, 6000, 4000});
        bitmap.SaveToFile(dir.Path(file));
    }
    WriteBytes(dir.Path("grande.jpg"), JpegBytes(6000, 4000));
    {
        TCatalogue store(path);
        auto products = store.Products();
        for (const char* file : {"grande.bmp", "grande24.bmp", "grande.jpg"}) {
            products->Insert();
            // The file name serves as the reference, so the reading loop can find each product and
            // compare it with its own file.
            products->FieldByName("Referencia").SetAsString(file);
            products->FieldByName("Foto").LoadPictureFromFile(dir.Path(file));
            products->Post();
        }
    }
    TCatalogue again(path);
    auto products = again.Products();
    for (const char* file : {"grande.bmp", "grande24.bmp", "grande.jpg"}) {
        ASSERT_TRUE(products->Locate("Referencia", file));
        // The file is stored byte for byte; a large photo is not encoded again or reduced on its
        // way in.
        EXPECT_TRUE(products->FieldByName("Foto").PictureBytes() == ReadBytes(dir.Path(file))) << file;
        // Decoded at most at its own size, keeping its shape.
        TPicture picture;
        products->FieldByName("Foto").LoadIntoPicture(picture);
        // Decoding may give a smaller picture than the file holds, so a range is checked and not
        // one width.
        EXPECT_LE(picture.Width(), 6000) << file;
        EXPECT_GE(picture.Width(), 684) << file;
        // 6000 by 4000 is a ratio of 1.5. The tolerance leaves room for rounding to whole pixels:
        // 684 by 457 instead of 456 gives about 1.497.
        EXPECT_NEAR(double(picture.Width()) / picture.Height(), 1.5, 0.01) << file;
    }
}
