#pragma once
// A catalogue for the benchmarks in a temporary folder: a company and generated products
// with drawn photos (BMP and JPEG in turn, as the demo catalogue stores them).
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "records/catalogue.h"

#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

inline constexpr int kPhotoWidth = 300;
inline constexpr int kPhotoHeight = 210;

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

// A catalogue with a company and `count` products, each with its own photo unless told
// otherwise, all marked for printing.
struct TBenchCatalogue {
    QTemporaryDir dir;
    std::unique_ptr<TCatalogue> store;

    explicit TBenchCatalogue(int count, bool photos = true)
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
        // Straight into the table: posting through a data set reads every record again
        // after each one, which would make building 10,000 products the slow part.
        TStatement insert(store->Database(),
                          "INSERT INTO Produtos (Referencia, Descricao, CodBarras, Conteudo, Largura, Prof, "
                          "Altura, Quantidade, PesoMaster, CustoUnidade, CustoMaster, IPI, Cores, Obs, "
                          "Imprimir, FotoFormato, Foto) VALUES (?, ?, ?, '350', '120', '85.5', '95', 12, "
                          "'4200', '12.35', '148.20', '10', 'branco, azul-cobalto', "
                          "'Pode ir à lava-louças.', 'True', ?, ?)");
        for (int i = 0; i < count; ++i) {
            char ref[16];
            std::snprintf(ref, sizeof ref, "MC-%05d", i + 1);
            insert.Bind(1, ref)
                .Bind(2, "Caneca de cerâmica – linha " + std::to_string(i))
                .Bind(3, "789" + std::to_string(1000000000 + i));
            if (photos)
                insert.Bind(4, i % 2 == 0 ? "BMP" : "JPEG").BindBlob(5, Photo(i));
            else
                insert.Bind(4, nullptr).Bind(5, nullptr);
            insert.Execute();
            insert.Reset();
        }
        tx.Commit();
    }
};
