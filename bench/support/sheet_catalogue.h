#pragma once
// The product sheets of a benchmark catalogue: `count` products, each with its own photo
// (BMP and JPEG in turn, as the demo catalogue stores them), and the report forms made once.
#include "base/component.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "records/catalogue.h"
#include "reports/reportforms.h"
#include "reports/rptfichaprodunt.h"
#include "xpexport/settings.h"

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace bench {

constexpr int kPhotoWidth = 300;
constexpr int kPhotoHeight = 210;

inline std::string Photo(int i)
{
    TBitmap bitmap(kPhotoWidth, kPhotoHeight, pf24bit);
    TCanvas& c = bitmap.Canvas();
    c.Brush().SetColor(RGB(245, 242, 235));
    c.FillRect(Rect(0, 0, kPhotoWidth, kPhotoHeight));
    c.Brush().SetColor(RGB(40 + i * 37 % 200, 90 + i * 11 % 150, 60 + i * 23 % 180));
    c.Rectangle(90, 40 + i % 3 * 10, 190, 170);
    c.Ellipse(30, 140, 270, 200);
    TMemoryStream out;
    if (i % 2 == 0) {
        bitmap.SaveToStream(out);
    } else {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(85);
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(out);
    }
    return std::string(out.View());
}

// A catalogue with a company and `count` products, each with its own photo.
struct TBenchCatalogue {
    QTemporaryDir dir;
    std::unique_ptr<TCatalogue> store;

    explicit TBenchCatalogue(int count)
    {
        store = std::make_unique<TCatalogue>(dir.filePath("bench.db").toStdString());
        TTransaction tx(store->Database());
        auto company = store->Company();
        company->Edit();
        for (const auto& [k, v] : std::map<std::string, std::string>{
                 {"Nome", "Cerâmica Águas Claras Ltda."}, {"Endereco", "Rua das Palmeiras, 1.250"},
                 {"Cidade", "Porto Ferreira"}, {"Estado", "SP"}, {"Telefone", "(19) 3581-4400"},
                 {"Email", "vendas@aguasclaras.example"}, {"CNPJ", "12.345.678/0001-95"}, {"IE", "556.123.456.119"}})
            company->FieldByName(k).SetAsString(v);
        company->Post();
        auto products = store->Products();
        for (int i = 0; i < count; ++i) {
            products->Insert();
            char ref[16];
            std::snprintf(ref, sizeof ref, "MC-%05d", i + 1);
            for (const auto& [k, v] : std::map<std::string, std::string>{
                     {"Referencia", ref}, {"Descricao", "Caneca de cerâmica – linha " + std::to_string(i)},
                     {"CodBarras", "789" + std::to_string(1000000000 + i)}, {"Conteudo", "350"},
                     {"Largura", "120"}, {"Prof", "85.5"}, {"Altura", "95"}, {"Quantidade", "12"},
                     {"PesoMaster", "4200"}, {"CustoUnidade", "12.35"}, {"CustoMaster", "148.20"},
                     {"IPI", "10"}, {"Cores", "branco, azul-cobalto"}, {"Obs", "Pode ir à lava-louças."},
                     {"Imprimir", "True"}})
                products->FieldByName(k).SetAsString(v);
            products->FieldByName("Foto").LoadPictureFromBytes(Photo(i));
            products->Post();
        }
        tx.Commit();
    }
};

// The report forms, created once as the application creates them.
inline TRptFichaProd& Sheet()
{
    static std::unique_ptr<TComponent> owner;
    if (!owner) {
        XpExportStart();
        owner = std::make_unique<TComponent>(nullptr);
        CreateReportForms(owner.get(), nullptr);
        RptFichaProd->RlFichaProd->SetShowProgress(false);
    }
    return *RptFichaProd;
}

inline TBenchCatalogue& Catalogue(int count)
{
    static std::map<int, std::unique_ptr<TBenchCatalogue>> catalogues;
    auto& c = catalogues[count];
    if (!c)
        c = std::make_unique<TBenchCatalogue>(count);
    return *c;
}

}  // namespace bench
