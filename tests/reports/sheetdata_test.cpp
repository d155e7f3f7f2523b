// What the sheets print from the catalogue: values with their units in the Brazilian
// format, the company's joined footer lines, fresh data at every generation, and the
// selection of marked products.
#include "sheet_fixture.h"

#include "reports/sheetdata.h"

#include <gtest/gtest.h>

namespace {

// The result of Parse is dereferenced unchecked, so the text must be a valid decimal with a point,
// as every literal in this file is.
TDecimal D(const char* text) { return *TDecimal::Parse(text); }

}  // namespace

TEST(SheetFormats, ValuesAreWrittenTheBrazilianWay)
{
    // One value goes through three rules. Measures and percents keep their decimals but lose
    // trailing zeros, so 45.500 gives 45,5 and 10.00 gives 10. Money has two places and rounds
    // ties to the even digit: 1234.565 lies midway between ,56 and ,57 and goes to 56, while
    // 1234.575 goes up to 58. The minus sign stands before the R$, not after it.
    struct Case {
        const char* value;
        const char* measure;
        const char* money;
        const char* percent;
    } cases[] = {
        {"0", "0", "R$ 0,00", "0%"},
        {"45", "45", "R$ 45,00", "45%"},
        {"45.500", "45,5", "R$ 45,50", "45,5%"},
        {"10.00", "10", "R$ 10,00", "10%"},
        {"0.125", "0,125", "R$ 0,12", "0,125%"},      // money halves to even
        {"1234.565", "1.234,565", "R$ 1.234,56", "1.234,565%"},
        {"1234.575", "1.234,575", "R$ 1.234,58", "1.234,575%"},
        {"1000000", "1.000.000", "R$ 1.000.000,00", "1.000.000%"},
        {"-3", "-3", "-R$ 3,00", "-3%"},
        {"-0.5", "-0,5", "-R$ 0,50", "-0,5%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMeasure(D(c.value)), c.measure) << c.value;
        EXPECT_EQ(FormatMoney(D(c.value)), c.money) << c.value;
        EXPECT_EQ(FormatPercent(D(c.value)), c.percent) << c.value;
    }
}

TEST(SheetData, ProductValuesCarryTheirUnits)
{
    sheets::Catalogue cat;
    // The unit cost is the third value of the first braces and comes out as CustoUnidadeTexto,
    // rounded from 1234.567 to 1.234,57. No photo colour is given here, and the check on Foto
    // below expects the clRed picture.
    cat.Add({"R-1", "Caneca", "1234.567"},
            {{"Conteudo", "350"}, {"Largura", "120"}, {"Prof", "85.50"}, {"Altura", "95"},
             {"Quantidade", "12"}, {"PesoMaster", "2100.000"}, {"LarguraMaster", "260"},
             {"ProfMaster", "100"}, {"AlturaMaster", "200"}, {"CustoMaster", "0.1"}, {"IPI", "12.50"},
             {"Cores", "azul, verde"}, {"Obs", "Pode ir ao micro-ondas."}});
    auto products = cat.Store().Products();
    TProductSheetDataSet data(products.get());
    data.First();
    // Stops the test here when the product was not found, since all the checks below read the
    // current record.
    ASSERT_FALSE(data.Eof());
    struct Case {
        const char* field;
        const char* text;  // UTF-8
    } cases[] = {
        {"Referencia", "R-1"},
        {"Descricao", "Caneca"},
        {"ConteudoTexto", "350 ml"},
        {"DimensoesProduto", "120 x 85,5 x 95 mm"},
        {"QuantidadeTexto", "12 unidades"},
        {"PesoMasterTexto", "2.100 g"},
        {"DimensoesMaster", "260 x 100 x 200 mm"},
        {"CustoUnidadeTexto", "R$ 1.234,57"},
        {"CustoMasterTexto", "R$ 0,10"},
        {"IPITexto", "12,5%"},
        {"Cores", "azul, verde"},
        {"obs", "Pode ir ao micro-ondas."},  // names ignore case, as the engine's do
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(data.HasField(c.field)) << c.field;
        EXPECT_EQ(AnsiToUtf8(data.FieldText(c.field)), c.text) << c.field;
    }
    // An unknown name is no error: HasField tells it apart, and FieldText gives an empty text just
    // as it does for a field without a value.
    EXPECT_FALSE(data.HasField("Preco"));
    EXPECT_EQ(data.FieldText("Preco"), "");
    EXPECT_EQ(data.FieldBytes("Foto"), sheets::PhotoBytes(clRed));
    // There is one product, so this step leaves the last record. Texts and photo must then be
    // empty rather than repeat the values of R-1.
    data.Next();
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.FieldText("ConteudoTexto"), "");
    EXPECT_EQ(data.FieldBytes("Foto"), "");
}

TEST(SheetData, MissingValuesPrintNothingOrADash)
{
    sheets::Catalogue cat;
    // clNone gives the product no photo, which is why Foto is empty below. The depth and every
    // master measure are left out on purpose.
    cat.Add({"R-1", "", "", true, clNone}, {{"Largura", "120"}, {"Altura", "45"}, {"Quantidade", "1"}});
    auto products = cat.Store().Products();
    TProductSheetDataSet data(products.get());
    data.First();
    // A dash holds the place of one missing measure, so the reader still knows that 45 is the
    // height. When all three are missing, as for DimensoesMaster below, the whole text is empty,
    // without dashes or unit.
    EXPECT_EQ(data.FieldText("DimensoesProduto"), "120 x - x 45 mm");
    // One takes the singular; the 12 of the test above takes "unidades".
    EXPECT_EQ(data.FieldText("QuantidadeTexto"), "1 unidade");
    for (const char* field : {"DimensoesMaster", "ConteudoTexto", "PesoMasterTexto", "CustoUnidadeTexto",
                              "CustoMasterTexto", "IPITexto", "Descricao"})
        EXPECT_EQ(data.FieldText(field), "") << field;
    EXPECT_EQ(data.FieldBytes("Foto"), "");
}

TEST(SheetData, CompanyLinesLeaveOutWhatIsMissing)
{
    sheets::Catalogue cat;
    // The adapter reads through the raw pointer it is given, so the record is declared first and
    // is destroyed after it.
    auto company = cat.Store().Company();
    TCompanyDataSet data(company.get());
    // Before the record is filled every line is empty.
    data.First();
    EXPECT_EQ(data.FieldText("EnderecoCompleto"), "");
    EXPECT_EQ(data.FieldText("Registros"), "");

    cat.FillCompany();
    data.First();  // reads the record again
    struct Case {
        const char* field;
        const char* text;
    } cases[] = {
        {"Nome", "Olaria São João Ltda."},
        {"EnderecoCompleto", "Rua do Barro, 12 - Centro - Cunha/SP - CEP 12530-000"},
        {"TelefoneFax", "Tel.: (12) 3111-2222"},  // no fax
        {"EmailHomepage", "E-mail: contato@olaria.example - www.olaria.example"},
        {"Registros", "CNPJ/CGC: 11.222.333/0001-81 - Insc. Est.: 123.456.789.110"},
        {"CNPJ", "11.222.333/0001-81"},
        {"IE", "123.456.789.110"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiToUtf8(data.FieldText(c.field)), c.text) << c.field;

    // Each missing part goes together with its separator. Without district and city the address
    // runs from the street straight to "SP", with neither an empty " - " nor the slash of
    // "Cunha/SP". With only a fax, the line starts at "Fax:".
    cat.FillCompany({{"Cidade", ""}, {"Bairro", ""}, {"Telefone", ""}, {"Fax", "(12) 3111-2223"}});
    data.First();
    EXPECT_EQ(data.FieldText("EnderecoCompleto"), "Rua do Barro, 12 - SP - CEP 12530-000");
    EXPECT_EQ(data.FieldText("TelefoneFax"), "Fax: (12) 3111-2223");
}

TEST(SheetData, CompanyLinesFollowTheirRecordWhoeverMovesOrEditsIt)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    auto company = cat.Store().Company();
    // The letterhead's two adapters over one record: the report's cursor and the texts.
    TCompanyDataSet cursor(company.get());
    TCompanyDataSet texts(company.get());
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("TelefoneFax")), "Tel.: (12) 3111-2222");

    // An edit of the record shows at once, as the stored fields do.
    company->Edit();
    company->FieldByName("Fax").SetAsString("(12) 3111-2223");
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("TelefoneFax")), "Tel.: (12) 3111-2222 - Fax: (12) 3111-2223");
    company->Cancel();
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("TelefoneFax")), "Tel.: (12) 3111-2222");

    // Another window saves; the cursor's First reads the record again for both.
    cat.FillCompany({{"Telefone", "(12) 4000-0000"}, {"Cidade", "Taubaté"}});
    // The save went through another data set, so this one still shows the values it read before.
    // Only First makes it read them again.
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("TelefoneFax")), "Tel.: (12) 3111-2222");
    // First is called on one adapter and the texts are read from the other: the refresh belongs to
    // the shared record, not to the adapter that asked for it.
    cursor.First();
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("TelefoneFax")), "Tel.: (12) 4000-0000");
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("EnderecoCompleto")), "Rua do Barro, 12 - Centro - Taubaté/SP - CEP 12530-000");
    EXPECT_EQ(AnsiToUtf8(texts.FieldText("Cidade")), "Taubaté");
}

TEST(SheetData, CompanyIsOneRecordForAReport)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    auto company = cat.Store().Company();
    TCompanyDataSet data(company.get());
    // Bound printables read it without anyone moving it.
    EXPECT_FALSE(data.Eof());
    EXPECT_NE(data.FieldText("Nome"), "");
    // The single record is passed by one Next. The fields then read as empty until First returns
    // to it, so a report can be generated again from the same adapter.
    data.Next();
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(data.FieldText("Nome"), "");
    data.First();
    EXPECT_FALSE(data.Eof());
}

TEST(SheetData, EachGenerationReadsTheCatalogueAgain)
{
    sheets::Catalogue cat;
    cat.Add({"B-2", "Segundo", "2"});
    auto products = cat.Store().Products();
    TProductSheetDataSet data(products.get());
    int refreshed = 0;
    // The hook runs once for each First. The calls before and after the edits below make the count
    // of 2.
    data.SetBeforeFirst([&] { ++refreshed; });
    data.First();
    EXPECT_EQ(data.FieldText("Referencia"), "B-2");

    // Another window's data set adds a product that sorts first, and edits the other.
    cat.Add({"A-1", "Primeiro", "1"});
    auto other = cat.Store().Products();
    // Edit works on the current record, and A-1 now sorts before B-2, so the data set is first
    // moved to B-2 by name.
    ASSERT_TRUE(other->Locate("Referencia", "B-2"));
    other->Edit();
    other->FieldByName("Descricao").SetAsString("Segundo, revisto");
    other->Post();

    // Both changes were made through other data sets after this one was filled. The loop below
    // sees them only because First reads the catalogue again, and it meets A-1 first although that
    // was added last.
    data.First();
    EXPECT_EQ(refreshed, 2);
    std::vector<std::string> seen;
    for (; !data.Eof(); data.Next())
        seen.push_back(data.FieldText("Referencia") + " " + AnsiToUtf8(data.FieldText("Descricao")));
    EXPECT_EQ(seen, (std::vector<std::string>{"A-1 Primeiro", "B-2 Segundo, revisto"}));
}

TEST(SheetData, WithoutAStoreThereIsNoRecord)
{
    // With a null source First does nothing harmful and Eof is true at once, so a loop over the
    // records ends before its first pass and a field read outside it gives an empty text.
    TProductSheetDataSet products(nullptr);
    TCompanyDataSet company(nullptr);
    products.First();
    company.First();
    EXPECT_TRUE(products.Eof());
    EXPECT_FALSE(products.Active());
    EXPECT_TRUE(company.Eof());
    EXPECT_EQ(products.FieldText("Referencia"), "");
    EXPECT_EQ(company.FieldText("Nome"), "");
}
