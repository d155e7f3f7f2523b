/*
 * Builds the data a report test prints from and reads the printed result back. Catalogue keeps its
 * store in a folder of its own, and FillCompany and Add write rows into it by setting fields
 * between Edit or Insert and Post. Forms takes a bare pointer to that store, so the Catalogue has
 * to be built first. Run and InfoField then turn a reader's output into values to compare.
 */
#pragma once
// A catalogue in a temporary folder with a company record and products with photos, and
// the report forms created on it as the application creates them.
#include "base/component.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "records/catalogue.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "reports/rpttimbradount.h"
#include "xpexport/settings.h"

#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sheets {

struct Product {
    std::string Referencia;
    std::string Descricao;
    std::string CustoUnidade;
    bool Imprimir = true;
    TColor PhotoColor = clRed;  // clNone: no photo
};

inline const std::map<std::string, std::string>& Company()
{
    // Built on the first call and shared by later ones. FillCompany writes this map by default, so
    // a test can compare printed text with the same values. Fax is the one empty entry.
    static const std::map<std::string, std::string> company = {
        {"Nome", "Olaria São João Ltda."}, {"Endereco", "Rua do Barro, 12"}, {"Bairro", "Centro"},
        {"Cidade", "Cunha"}, {"Estado", "SP"}, {"CEP", "12530-000"}, {"Telefone", "(12) 3111-2222"},
        {"Fax", ""}, {"Email", "contato@olaria.example"}, {"Homepage", "www.olaria.example"},
        {"CNPJ", "11.222.333/0001-81"}, {"IE", "123.456.789.110"},
    };
    return company;
}

// A small photo, as BMP bytes.
inline std::string PhotoBytes(TColor color)
{
    TBitmap bitmap(60, 40, pf24bit);
    bitmap.Canvas().Brush().SetColor(color);
    bitmap.Canvas().FillRect(Rect(0, 0, 60, 40));
    TMemoryStream out;
    bitmap.SaveToStream(out);
    // The bytes leave in a string of their own, because the stream ends with this function.
    return std::string(out.View());
}

class Catalogue {
public:
    Catalogue() : store_(std::make_unique<TCatalogue>(Path("catalogue.db"))) {}

    std::string Path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    TCatalogue& Store() { return *store_; }

    void FillCompany(const std::map<std::string, std::string>& values = Company())
    {
        auto company = store_->Company();
        company->Edit();
        for (const auto& [name, value] : values)
            company->FieldByName(name).SetAsString(value);
        company->Post();
    }

    // Every field not given keeps a fixed value, so the tests can name what they expect.
    void Add(const Product& p, const std::map<std::string, std::string>& more = {})
    {
        auto products = store_->Products();
        products->Insert();
        std::map<std::string, std::string> values = {
            {"Referencia", p.Referencia}, {"Descricao", p.Descricao}, {"CustoUnidade", p.CustoUnidade},
            {"Imprimir", p.Imprimir ? "True" : "False"},
        };
        // A name in `more` replaces the value taken from `p`, since both land in one map before
        // anything is written: {"Imprimir", "False"} wins over p.Imprimir being true.
        for (const auto& [name, value] : more)
            values[name] = value;
        for (const auto& [name, value] : values)
            products->FieldByName(name).SetAsString(value);
        if (p.PhotoColor != clNone)
            products->FieldByName("Foto").LoadPictureFromBytes(PhotoBytes(p.PhotoColor));
        products->Post();
    }

private:
    // Must stay declared before store_. The constructor calls Path while it initialises store_,
    // and Path reads dir_; on the way out the store goes before its folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<TCatalogue> store_;
};

// The export module started afresh and both forms created, owned by `Owner`.
struct Forms {
    explicit Forms(TCatalogue* store)
    {
        XpExportStop();
        XpExportStart();
        owner = std::make_unique<TComponent>(nullptr);
        CreateReportForms(owner.get(), store);
        // The globals are read only after CreateReportForms has run. Both members are plain
        // pointers; `owner` frees the forms.
        sheet = RptFichaProd;
        letterhead = RptTimbrado;
        sheet->RlFichaProd->SetShowProgress(false);
        letterhead->RlTimbrado->SetShowProgress(false);
    }
    std::unique_ptr<TComponent> owner;
    TRptFichaProd* sheet = nullptr;
    TRptTimbrado* letterhead = nullptr;
};

// Runs a reader (pdfinfo, pdftotext, ...) and gives its standard output.
inline std::string Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    // A crashed reader gives -1, so a caller can tell it from a program that ended with its own
    // code.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput().toStdString();
}

// "Title:           Ficha de Produto" -> "Ficha de Produto".
inline std::string InfoField(const std::string& pdfinfo, const std::string& key)
{
    const std::string head = key + ":";
    size_t pos = 0;
    while (pos < pdfinfo.size()) {
        size_t end = pdfinfo.find('\n', pos);
        if (end == std::string::npos)
            end = pdfinfo.size();
        const std::string line = pdfinfo.substr(pos, end - pos);
        // The colon is part of `head`, so the key "Page" does not match a line "Pages: 3", and a
        // match further along the line does not count.
        if (line.rfind(head, 0) == 0) {
            size_t v = line.find_first_not_of(' ', head.size());
            // A key with nothing after it gives an empty string, while a key that is not there
            // gives "<missing>".
            return v == std::string::npos ? std::string() : line.substr(v);
        }
        pos = end + 1;
    }
    return "<missing>";
}

}  // namespace sheets
