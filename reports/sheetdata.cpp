/*
 * Adapts the product and company tables to what the report engine reads. A requested name is first
 * tried against the computed names, whose texts are built here, and otherwise passed to the table.
 * Product texts go from the stored field through a decimal reading to a formatter; a value that
 * cannot be read becomes empty text and is noted in a problem list, which lasts until the next
 * First(). The company side joins its fields into lines and keeps the results until the record's
 * version changes. Neither adapter owns its table, and both accept a null one, which reads as
 * already at its end.
 */
#include "reports/sheetdata.h"

#include "base/errors.h"
#include "data/dataset.h"

namespace {

// A field the report may name: one computed for it, or one of the table behind it.
bool ComputedOrStored(const std::vector<AnsiString>& computed, const TDataSet* table, const AnsiString& name)
{
    // Compared without regard to case, as FieldText matches names, so a field reported here is
    // also found there.
    for (const AnsiString& c : computed)
        if (AnsiSameText(c, name))
            return true;
    // With no table, the computed names are still reported as present.
    return table && table->HasField(name);
}

constexpr char kDecimalSeparator = ',';
constexpr char kThousandsSeparator = '.';
constexpr int kMoneyDecimals = 2;
// Joins the parts of one footer line.
constexpr const char* kPartSeparator = " - ";
// Stands for a missing measure among present ones ("120 x - x 45 mm").
constexpr const char* kMissing = "-";

// The value without the zeros that end its fraction: 45.500 -> 45.5, 10.00 -> 10.
TDecimal Trimmed(const TDecimal& value)
{
    // Works on the scaled integer, so nothing is rounded: 45.500 is 45500 at scale 3, then 4550 at
    // 2, then 455 at 1, where the last digit stops it. The scale test keeps the zeros of whole
    // numbers (10.00 ends as 10, not 1) and ends the loop for zero, whose remainder is always 0.
    std::int64_t units = value.Units();
    int scale = value.Scale();
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    return TDecimal(units, scale);
}

// Skips empty parts, so a missing field leaves no doubled or dangling separator: {"A", "", "B"}
// gives "A - B", and all parts empty gives an empty text.
AnsiString JoinParts(const std::vector<AnsiString>& parts)
{
    AnsiString out;
    for (const AnsiString& part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += kPartSeparator;
        out += part;
    }
    return out;
}

// An empty value drops its label too, so JoinParts leaves the whole part out instead of printing a
// bare "Fax: ".
AnsiString Labelled(const char* label, const AnsiString& value)
{
    return value.empty() ? AnsiString() : Utf8ToAnsi(label) + value;
}

}  // namespace

std::string FormatMeasure(const TDecimal& value)
{
    const TDecimal t = Trimmed(value);
    // Formats at the trimmed scale, so the value keeps all its significant decimals.
    return t.Format(t.Scale(), kDecimalSeparator, kThousandsSeparator);
}

std::string FormatMoney(const TDecimal& value)
{
    const std::string digits = value.Format(kMoneyDecimals, kDecimalSeparator, kThousandsSeparator);
    // Moves the sign in front of the currency mark: "-3,00" becomes "-R$ 3,00".
    if (!digits.empty() && digits[0] == '-')
        return "-R$ " + digits.substr(1);
    return "R$ " + digits;
}

std::string FormatPercent(const TDecimal& value) { return FormatMeasure(value) + "%"; }

// --- Products ---------------------------------------------------------------------------

namespace {

// The table's names of TProductSheetDataSet::TStored, in its order.
constexpr const char* kStoredNames[] = {"Referencia", "Foto", "Conteudo", "Largura", "Prof", "Altura",
                                        "Quantidade", "PesoMaster", "LarguraMaster", "ProfMaster",
                                        "AlturaMaster", "CustoUnidade", "CustoMaster", "IPI"};
// Checks the count only. The names are indexed by TStored, so a new or moved entry must take the
// same position in both lists.
static_assert(std::size(kStoredNames) == TProductSheetDataSet::sfCount);

}  // namespace

TProductSheetDataSet::TProductSheetDataSet(TDataSet* products) : products_(products)
{
    // A field the table lacks stays null here; the error is raised by Stored() when that field is
    // first needed, not at construction.
    if (products_)
        for (std::size_t i = 0; i < fields_.size(); ++i)
            fields_[i] = products_->FindField(kStoredNames[i]);
}

const TField& TProductSheetDataSet::Stored(TStored field) const
{
    if (const TField* f = fields_[std::size_t(field)])
        return *f;
    // Dereferences the table unchecked: callers first make sure that it is there.
    return products_->FieldByName(kStoredNames[field]);  // raises: not a product table
}

const std::vector<AnsiString>& TProductSheetDataSet::ComputedFields()
{
    static const std::vector<AnsiString> names = {kConteudo, kDimensoes, kQuantidade, kPesoMaster,
                                                  kDimensoesMaster, kCustoUnidade, kCustoMaster, kIPI};
    return names;
}

void TProductSheetDataSet::First()
{
    // Cleared ahead of the early return, so a run without an open table does not show the problems
    // of the run before.
    problems_.clear();
    if (beforeFirst_)
        beforeFirst_();
    if (!products_ || !products_->Active())
        return;
    // Read again before moving, so that First() lands on the first of the fresh records.
    products_->Refresh();
    products_->First();
}

void TProductSheetDataSet::Next()
{
    if (products_)
        products_->Next();
}

// True without a table, so a loop over the records ends at once.
bool TProductSheetDataSet::Eof() const { return !products_ || products_->Eof(); }

bool TProductSheetDataSet::Active() const { return products_ && products_->Active(); }

bool TProductSheetDataSet::HasField(const AnsiString& name) const
{
    return ComputedOrStored(ComputedFields(), products_, name);
}

void TProductSheetDataSet::Problem(TStored field, const AnsiString& message, bool photo) const
{
    const TField& f = Stored(field);
    const AnsiString reference = Utf8ToAnsi(Stored(sfReferencia).AsString());
    const AnsiString label = Utf8ToAnsi(f.Def().Label);
    // The same field may be asked for more than once while a sheet prints; the first message for a
    // product and label stays and later ones are dropped.
    for (const TSheetProblem& p : problems_)
        if (p.Referencia == reference && p.Field == label)
            return;
    problems_.push_back({reference, label, Utf8ToAnsi("Produto \"") + reference + "\": " + message, photo});
}

void TProductSheetDataSet::PhotoFailed(const AnsiString& reason)
{
    // The problem is filed under the record the table stands on, so this has to be called before
    // Next() moves on.
    if (!products_ || !products_->Active() || products_->Eof())
        return;
    Problem(sfFoto, Utf8ToAnsi("não foi possível ler a foto (") + reason + ").", true);
}

std::optional<TDecimal> TProductSheetDataSet::Decimal(TStored field) const
{
    const TField& f = Stored(field);
    // A blank text (written by another program) is no value, as null is.
    if (f.IsNull())
        return std::nullopt;
    const std::string text = f.AsString();
    if (Trim(text).empty())
        return std::nullopt;
    // Tried first because it reports failure without raising. Only text it refuses goes to
    // AsDecimal, which either reads it or supplies the message for the problem list.
    if (auto v = TDecimal::Parse(text))
        return v;
    try {
        return f.AsDecimal();  // raises the field's own message
    } catch (const EConvertError& e) {
        // Only conversion errors become problems with an empty field; other exceptions pass to the
        // caller.
        Problem(field, e.Message() + Utf8ToAnsi(" O campo saiu vazio na ficha."), false);
        return std::nullopt;
    }
}

std::string TProductSheetDataSet::Measure(TStored field) const
{
    const auto v = Decimal(field);
    return v ? FormatMeasure(*v) : std::string();
}

std::string TProductSheetDataSet::Dimensions(TStored w, TStored d, TStored h) const
{
    const std::string parts[] = {Measure(w), Measure(d), Measure(h)};
    // Without this test a product with no measures would print "- x - x - mm".
    if (parts[0].empty() && parts[1].empty() && parts[2].empty())
        return {};
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += " x ";
        // A missing measure keeps its place, so width, depth and height stay in order. As even a
        // missing first part adds "-", the emptiness test above puts a separator before the
        // second: "- x 80 x 45 mm".
        out += p.empty() ? kMissing : p;
    }
    return out + " mm";
}

AnsiString TProductSheetDataSet::FieldText(const AnsiString& name) const
{
    if (!products_ || !products_->Active() || products_->Eof())
        return {};
    auto is = [&name](const char* field) { return AnsiSameText(name, field); };
    // Keeps an empty value empty rather than printing a lone unit.
    auto withUnit = [](const std::string& value, const char* unit) {
        return value.empty() ? std::string() : value + " " + unit;
    };
    // The computed texts are ASCII but for the values, which are digits and separators.
    if (is(kConteudo))
        return withUnit(Measure(sfConteudo), "ml");
    if (is(kDimensoes))
        return Dimensions(sfLargura, sfProf, sfAltura);
    if (is(kQuantidade)) {
        const auto v = Decimal(sfQuantidade);
        if (!v)
            return {};
        // Judges the value, not its written decimals: 12.00 equals its rounding and prints "12
        // unidades", while 12.5 does not and is reported as a problem.
        if (v->Scale() > 0 && v->Rounded(0) != *v) {
            const TField& f = Stored(sfQuantidade);
            Problem(sfQuantidade,
                    Utf8ToAnsi("\"" + f.AsString() + "\" não é um número inteiro válido para o campo " +
                               f.Def().Label + ". O campo saiu vazio na ficha."),
                    false);
            return {};
        }
        // After rounding to scale 0 the units are the number itself; 12.00 would otherwise give
        // 1200. Only 1 takes the singular, so 0 prints "0 unidades".
        const std::int64_t n = v->Rounded(0).Units();
        return std::to_string(n) + (n == 1 ? " unidade" : " unidades");
    }
    if (is(kPesoMaster))
        return withUnit(Measure(sfPesoMaster), "g");
    if (is(kDimensoesMaster))
        return Dimensions(sfLarguraMaster, sfProfMaster, sfAlturaMaster);
    if (is(kCustoUnidade)) {
        const auto v = Decimal(sfCustoUnidade);
        return v ? FormatMoney(*v) : std::string();
    }
    if (is(kCustoMaster)) {
        const auto v = Decimal(sfCustoMaster);
        return v ? FormatMoney(*v) : std::string();
    }
    if (is(kIPI)) {
        const auto v = Decimal(sfIPI);
        return v ? FormatPercent(*v) : std::string();
    }
    // Reached by names that are not computed; a computed name thus hides a table field of the same
    // name.
    return products_->FieldText(name);
}

std::string TProductSheetDataSet::FieldBytes(const AnsiString& name) const
{
    if (!products_ || !products_->Active() || products_->Eof())
        return {};
    return products_->FieldBytes(name);
}

std::optional<TRlBytesId> TProductSheetDataSet::FieldBytesId(const AnsiString& name) const
{
    if (!products_ || !products_->Active() || products_->Eof())
        return std::nullopt;
    return products_->FieldBytesId(name);
}

std::optional<TRlBytesAhead> TProductSheetDataSet::FieldBytesAhead(const AnsiString& name, int from,
                                                                   int count) const
{
    if (!products_ || !products_->Active() || products_->Eof())
        return std::nullopt;
    return products_->FieldBytesAhead(name, from, count);
}

// --- Company ----------------------------------------------------------------------------

const std::vector<AnsiString>& TCompanyDataSet::ComputedFields()
{
    static const std::vector<AnsiString> names = {kEndereco, kTelefones, kInternet, kRegistros};
    return names;
}

void TCompanyDataSet::Refresh()
{
    if (company_ && company_->Active())
        company_->Refresh();
}

void TCompanyDataSet::First()
{
    Refresh();
    if (company_)
        company_->First();
    // Undoes the end set by Next(), which never moves the table. A report therefore sees one
    // record even if the table holds more.
    eof_ = false;
}

bool TCompanyDataSet::Eof() const { return eof_ || !company_ || company_->Eof(); }

bool TCompanyDataSet::Active() const { return company_ && company_->Active(); }

bool TCompanyDataSet::HasField(const AnsiString& name) const
{
    return ComputedOrStored(ComputedFields(), company_, name);
}

// Trimmed so that a field holding only blanks counts as empty and drops out of the joined lines.
AnsiString TCompanyDataSet::Text(const char* field) const { return Trim(company_->FieldText(field)); }

AnsiString TCompanyDataSet::FieldText(const AnsiString& name) const
{
    if (Eof() || !Active())
        return {};
    // Must come before the lookup, or an edited record would go on printing its old lines.
    if (version_ != company_->RecordVersion()) {
        texts_.clear();
        version_ = company_->RecordVersion();
    }
    for (const auto& [asked, text] : texts_)
        if (asked == name)
            return text;
    AnsiString text = Compute(name);
    // Report forms name a handful; a caller asking for ever new names is not kept.
    constexpr std::size_t kKeptTexts = 64;
    // Nothing is evicted: once 64 texts are held, a further name is computed on each call until
    // the version changes.
    if (texts_.size() < kKeptTexts)
        texts_.emplace_back(name, text);
    return text;
}

AnsiString TCompanyDataSet::Compute(const AnsiString& name) const
{
    auto is = [&name](const char* field) { return AnsiSameText(name, field); };
    if (is(kEndereco)) {
        AnsiString city = Text("Cidade");
        const AnsiString state = Text("Estado");
        // City and state share one part, joined by "/": "Porto Ferreira" and "SP" give "Porto
        // Ferreira/SP", and either one alone stands without the slash.
        if (!state.empty())
            city = city.empty() ? state : city + "/" + state;
        return JoinParts({Text("Endereco"), Text("Bairro"), city, Labelled("CEP ", Text("CEP"))});
    }
    if (is(kTelefones))
        return JoinParts({Labelled("Tel.: ", Text("Telefone")), Labelled("Fax: ", Text("Fax"))});
    if (is(kInternet))
        return JoinParts({Labelled("E-mail: ", Text("Email")), Text("Homepage")});
    if (is(kRegistros))
        return JoinParts({Labelled("CNPJ/CGC: ", Text("CNPJ")), Labelled("Insc. Est.: ", Text("IE"))});
    // The table's own fields pass as they are, without the trimming that Text() does.
    return company_->FieldText(name);
}
