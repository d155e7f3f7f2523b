#pragma once
// What the report forms print from the catalogue: the product records with their values
// written out with units for the sheet ("120 x 80 x 45 mm", "R$ 1.234,56", "10%"), and the
// company record with its address and contacts joined into lines for footers.
//
// Both adapters read the store's data sets live; First() reads them again from the file,
// so a sheet generated after an edit in another window shows the edit.
#include "base/ansistring.h"
#include "data/decimal.h"
#include "report/rl_dataset.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TDataSet;
class TField;

// A measure or weight as the sheets write it: its own decimals without trailing zeros,
// "," for decimals and "." between thousands ("1.234,5", "45", "0,125").
std::string FormatMeasure(const TDecimal& value);
// Reais with two decimals (halves to even): "R$ 1.234,56", "R$ 0,10", "-R$ 3,00".
std::string FormatMoney(const TDecimal& value);
// A percentage: the figure as FormatMeasure writes it, followed by "%" ("10%", "12,5%").
std::string FormatPercent(const TDecimal& value);

// A value of one product that its sheet could not print: the field prints empty (the
// photo prints as no photo) and the other sheets print as usual.
struct TSheetProblem {
    AnsiString Referencia;
    AnsiString Field;    // the field's label ("Conteúdo", "Foto")
    AnsiString Message;  // the sentence for the user, naming the product and the field
    bool Photo = false;
};

// The product records, one per sheet, with the computed fields below besides the table's
// own (texts in Windows-1252; an empty value gives an empty text). A stored value that
// does not read as its field's kind prints empty and is kept in Problems().
class TProductSheetDataSet : public IRlDataSet {
public:
    // Computed fields.
    static constexpr const char* kConteudo = "ConteudoTexto";          // "350 ml"
    static constexpr const char* kDimensoes = "DimensoesProduto";      // "120 x 85 x 95 mm"
    static constexpr const char* kQuantidade = "QuantidadeTexto";      // "12 unidades"
    static constexpr const char* kPesoMaster = "PesoMasterTexto";      // "2.100 g"
    static constexpr const char* kDimensoesMaster = "DimensoesMaster"; // "260 x 185 x 200 mm"
    static constexpr const char* kCustoUnidade = "CustoUnidadeTexto";  // "R$ 1,90"
    static constexpr const char* kCustoMaster = "CustoMasterTexto";    // "R$ 22,30"
    static constexpr const char* kIPI = "IPITexto";                    // "10%"
    static const std::vector<AnsiString>& ComputedFields();

    // `products` stays owned by the caller and must outlive this adapter.
    explicit TProductSheetDataSet(TDataSet* products);

    TDataSet* Products() const { return products_; }

    // Reads the records again, then goes to the first.
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool Active() const override;
    bool HasField(const AnsiString& name) const override;
    AnsiString FieldText(const AnsiString& name) const override;
    std::string FieldBytes(const AnsiString& name) const override;
    std::optional<TRlBytesId> FieldBytesId(const AnsiString& name) const override;
    std::optional<TRlBytesAhead> FieldBytesAhead(const AnsiString& name, int from, int count) const override;

    // Called by First() before the products are read again (the sheet refreshes its
    // company record with it).
    void SetBeforeFirst(std::function<void()> fn) { beforeFirst_ = std::move(fn); }

    // What the generation so far could not print, once per product and field, in the
    // order met; First() starts the list again.
    const std::vector<TSheetProblem>& Problems() const { return problems_; }
    // The current product's photo could not be read (`reason`, the picture's error).
    void PhotoFailed(const AnsiString& reason);

    // The stored fields the computed texts and the problems read.
    enum TStored {
        sfReferencia, sfFoto, sfConteudo, sfLargura, sfProf, sfAltura, sfQuantidade, sfPesoMaster,
        sfLarguraMaster, sfProfMaster, sfAlturaMaster, sfCustoUnidade, sfCustoMaster, sfIPI, sfCount
    };

private:
    const TField& Stored(TStored field) const;
    std::optional<TDecimal> Decimal(TStored field) const;
    void Problem(TStored field, const AnsiString& message, bool photo) const;
    std::string Measure(TStored field) const;
    std::string Dimensions(TStored w, TStored d, TStored h) const;

    TDataSet* products_;
    // Found once: the report asks for them on every sheet.
    std::array<const TField*, sfCount> fields_{};
    std::function<void()> beforeFirst_;
    // Found while texts are read, which the report engine does through const calls.
    mutable std::vector<TSheetProblem> problems_;
};

// The one company record, with joined lines besides the table's own fields. It starts on
// its record, so printables bound to it print without anyone moving it; as a report's
// data set it gives one record (First, then Next reaches the end).
class TCompanyDataSet : public IRlDataSet {
public:
    // "Rua das Palmeiras, 1.250 - Distrito Industrial - Porto Ferreira/SP - CEP 13660-000"
    static constexpr const char* kEndereco = "EnderecoCompleto";
    // "Tel.: (19) 3581-4400 - Fax: (19) 3581-4401"
    static constexpr const char* kTelefones = "TelefoneFax";
    // "E-mail: vendas@x.example - www.x.example"
    static constexpr const char* kInternet = "EmailHomepage";
    // "CNPJ/CGC: 12.345.678/0001-95 - Insc. Est.: 556.123.456.119"
    static constexpr const char* kRegistros = "Registros";
    static const std::vector<AnsiString>& ComputedFields();

    // `company` stays owned by the caller and must outlive this adapter.
    explicit TCompanyDataSet(TDataSet* company) : company_(company) {}

    // Reads the record again from the file.
    void Refresh();

    void First() override;
    void Next() override { eof_ = true; }
    bool Eof() const override;
    bool Active() const override;
    bool HasField(const AnsiString& name) const override;
    AnsiString FieldText(const AnsiString& name) const override;
    std::string FieldBytes(const AnsiString&) const override { return {}; }

private:
    AnsiString Text(const char* field) const;
    AnsiString Compute(const AnsiString& name) const;

    TDataSet* company_;
    bool eof_ = false;
    // The texts given for the record as it was at `version_`: the footer of every page
    // asks for the same ones.
    mutable std::uint64_t version_ = 0;
    mutable std::vector<std::pair<AnsiString, AnsiString>> texts_;
};
