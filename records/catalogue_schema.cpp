/*
 * Describes the catalogue's tables in two forms, as the SQL that creates them and as the field
 * definitions the data sets use. SchemaSteps groups the SQL by version, and ColumnRules restates
 * constraints as conditions that find the rows breaking them. Nothing ties these forms together
 * but the column names, so a changed column or CHECK has to be followed through all of them. The
 * definitions are built on first use and shared from then on.
 */
#include "records/catalogue_schema.h"

namespace catalogue {
namespace {

using FT = TFieldType;

// The address and contact fields shared by the company and the representatives.
std::vector<TFieldDef> ContactFields()
{
    // Each pair is a column name and its label. The names must exist in both Empresa and
    // Representantes, because both definitions start from this list.
    return {
        {"Nome", "Nome"},
        {"Endereco", "Endereço"},
        {"Bairro", "Bairro"},
        {"Cidade", "Cidade"},
        {"Estado", "UF"},
        {"CEP", "CEP"},
        {"Telefone", "Telefone"},
        {"Fax", "Fax"},
        {"Email", "Email"},
        {"Homepage", "Homepage"},
    };
}

// Version 1. Measures and costs are TEXT holding the exact decimal; the photo's bytes
// come last in the row so that reading the other columns does not touch them.
constexpr const char* kCreateEmpresa = R"(
CREATE TABLE Empresa (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    Nome TEXT, Endereco TEXT, Bairro TEXT, Cidade TEXT, Estado TEXT, CEP TEXT,
    Telefone TEXT, Fax TEXT, Email TEXT, Homepage TEXT, CNPJ TEXT, IE TEXT
))";
// The single row is there from the start, so the company is only ever edited. A second row fails
// either the CHECK (id other than 1) or the primary key (id 1 again).
constexpr const char* kFirstEmpresa = "INSERT INTO Empresa (id) VALUES (1)";
// The CHECK allows at most one row; this trigger keeps the count from falling to none.
constexpr const char* kKeepEmpresa = R"(
CREATE TRIGGER EmpresaUmRegistro BEFORE DELETE ON Empresa
BEGIN
    SELECT RAISE(ABORT, 'O registro da empresa não pode ser apagado.');
END)";

// NOCASE makes "ab1" and "AB1" the same reference, though it folds ASCII letters only. A reference
// of blanks fails the trim check. A null FotoFormato passes its IN check, because SQLite accepts a
// CHECK that yields null; the last CHECK then demands that photo and format are both set or both
// null.
constexpr const char* kCreateProdutos = R"(
CREATE TABLE Produtos (
    id INTEGER PRIMARY KEY,
    Referencia TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(trim(Referencia)) > 0),
    Descricao TEXT, CodBarras TEXT, Proveniencia TEXT, Marca TEXT, Cores TEXT,
    Conteudo TEXT, Largura TEXT, Prof TEXT, Altura TEXT,
    Quantidade INTEGER,
    PesoMaster TEXT, LarguraMaster TEXT, ProfMaster TEXT, AlturaMaster TEXT,
    CustoUnidade TEXT, CustoMaster TEXT, IPI TEXT,
    Obs TEXT,
    Imprimir TEXT NOT NULL DEFAULT 'False' CHECK (Imprimir IN ('True', 'False')),
    FotoFormato TEXT CHECK (FotoFormato IN ('BMP', 'JPEG')),
    Foto BLOB,
    CHECK ((Foto IS NULL) = (FotoFormato IS NULL))
))";
// With Imprimir first and Referencia second, the products to print can be found and read in
// reference order from this one index.
constexpr const char* kIndexImprimir = "CREATE INDEX ProdutosImprimir ON Produtos (Imprimir, Referencia)";

// Unlike Empresa this table takes any number of rows, and a name may be missing or repeated.
constexpr const char* kCreateRepresentantes = R"(
CREATE TABLE Representantes (
    id INTEGER PRIMARY KEY,
    Nome TEXT, Endereco TEXT, Bairro TEXT, Cidade TEXT, Estado TEXT, CEP TEXT,
    Telefone TEXT, Fax TEXT, Email TEXT, Homepage TEXT
))";

// Version 2: the quantity is a whole number. The column's integer affinity turns "12"
// into 12, so anything still not an integer ("1.5", "", "doze") is refused.
constexpr const char* kQuantidadeInsert = R"(
CREATE TRIGGER ProdutosQuantidadeInteira BEFORE INSERT ON Produtos
WHEN NEW.Quantidade IS NOT NULL AND typeof(NEW.Quantidade) <> 'integer'
BEGIN
    SELECT RAISE(ABORT, 'O campo Quantidade por caixa master aceita apenas números inteiros.');
END)";
// An SQLite trigger watches one kind of statement, so updates need their own. It fires only when
// the UPDATE sets Quantidade, so a row that got a bad quantity under version 1 still accepts
// changes to its other columns.
constexpr const char* kQuantidadeUpdate = R"(
CREATE TRIGGER ProdutosQuantidadeInteiraAlterada BEFORE UPDATE OF Quantidade ON Produtos
WHEN NEW.Quantidade IS NOT NULL AND typeof(NEW.Quantidade) <> 'integer'
BEGIN
    SELECT RAISE(ABORT, 'O campo Quantidade por caixa master aceita apenas números inteiros.');
END)";

}  // namespace

const TTableDef& EmpresaTable()
{
    static const TTableDef def = [] {
        TTableDef d{kEmpresa};
        d.Fields = ContactFields();
        d.Fields.push_back({"CNPJ", "CNPJ/CGC"});
        d.Fields.push_back({"IE", "Insc. Est."});
        // Matches the CHECK (id = 1) of the table.
        d.SingleRow = true;
        return d;
    }();
    return def;
}

const TTableDef& ProdutosTable()
{
    static const TTableDef def = [] {
        TTableDef d{kProdutos};
        // The columns id and FotoFormato exist in the table but are not listed as fields. The
        // ftDecimal fields lie over TEXT columns, which keep the digits as written, and the
        // "False" of Imprimir repeats the default in the SQL, so change both together.
        d.Fields = {
            {"Referencia", "Referência", FT::ftString, true, true, true},
            {"Descricao", "Descrição"},
            {"CodBarras", "Código de Barras"},
            {"Proveniencia", "Proveniência"},
            {"Marca", "Marca"},
            {"Cores", "Cores Disponíveis"},
            {"Conteudo", "Conteúdo", FT::ftDecimal},
            {"Largura", "Largura", FT::ftDecimal},
            {"Prof", "Prof.", FT::ftDecimal},
            {"Altura", "Altura", FT::ftDecimal},
            {"Quantidade", "Quantidade por caixa master", FT::ftInteger},
            {"PesoMaster", "Peso", FT::ftDecimal},
            {"LarguraMaster", "Largura (caixa master)", FT::ftDecimal},
            {"ProfMaster", "Prof. (caixa master)", FT::ftDecimal},
            {"AlturaMaster", "Altura (caixa master)", FT::ftDecimal},
            {"CustoUnidade", "Custo fornecedor por unidade", FT::ftDecimal},
            {"CustoMaster", "Custo fornecedor por caixa master", FT::ftDecimal},
            {"IPI", "IPI", FT::ftDecimal},
            {"Foto", "Foto", FT::ftPicture},
            {"Obs", "Observações e/ou características extras"},
            {"Imprimir", "Imprimir", FT::ftBoolText, true, false, false, "False"},
        };
        d.DefaultOrder = "Referencia";
        return d;
    }();
    return def;
}

const TTableDef& RepresentantesTable()
{
    static const TTableDef def = [] {
        TTableDef d{kRepresentantes};
        d.Fields = ContactFields();
        d.DefaultOrder = "Nome";
        return d;
    }();
    return def;
}

const std::vector<TSchemaStep>& SchemaSteps()
{
    // Within a step the order matters: Empresa must exist before its row and trigger, Produtos
    // before its index. A new file needs both steps, a version 1 file only the second. Put later
    // changes in a further step, since editing an old one would not reach files that already have
    // it.
    static const std::vector<TSchemaStep> steps = {
        {1, {kCreateEmpresa, kFirstEmpresa, kKeepEmpresa, kCreateProdutos, kIndexImprimir,
             kCreateRepresentantes}},
        {2, {kQuantidadeInsert, kQuantidadeUpdate}},
    };
    return steps;
}

// A row holds the table, the column at fault, the column whose value is shown, the condition that
// is true for a broken record, and the column and label that name the record. The conditions test
// for null explicitly, because a comparison with null is not true and WHERE would pass over the
// row. Foto shows FotoFormato instead of the picture's bytes. Referencia has no record name, being
// itself the broken value, so the id is used.
const std::vector<TColumnRule>& ColumnRules()
{
    // The CHECK and NOT NULL rules of the tables above, column by column.
    static const std::vector<TColumnRule> rules = {
        {kEmpresa, "id", "id", "id <> 1", nullptr, nullptr},
        {kProdutos, "Referencia", "Referencia", "Referencia IS NULL OR length(trim(Referencia)) = 0", nullptr, nullptr},
        {kProdutos, "Imprimir", "Imprimir", "Imprimir IS NULL OR Imprimir NOT IN ('True', 'False')", "Referencia",
         "produto de referência"},
        {kProdutos, "FotoFormato", "FotoFormato", "FotoFormato IS NOT NULL AND FotoFormato NOT IN ('BMP', 'JPEG')",
         "Referencia", "produto de referência"},
        {kProdutos, "Foto", "FotoFormato", "(Foto IS NULL) <> (FotoFormato IS NULL)", "Referencia", "produto de referência"},
    };
    return rules;
}

}  // namespace catalogue
