// demo-catalogue DBFILE [PRODUCTS]: fills a catalogue database with a fictional company,
// generated products with drawn photos (BMP and JPEG in turn) and a few representatives,
// and prints what it wrote. A database that already holds products is left alone.
#include "base/errors.h"
#include "base/streams.h"
#include "data/decimal.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "records/catalogue.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultProducts = 12;
// Keeps the derived texts in range: the largest reference is "MC-100000", and the bar code term
// 7919 * 100000 = 791900000 stays under its modulus of 1000000000, so no two products share a
// code.
constexpr int kMaxProducts = 100000;
constexpr int kPhotoWidth = 300;
constexpr int kPhotoHeight = 210;
constexpr int kJpegQuality = 85;

// A fictional firm; the CNPJ carries valid check digits, the domain is reserved for examples.
const std::map<std::string, std::string> kCompany = {
    {"Nome", "Cerâmica Águas Claras Ltda."},
    {"Endereco", "Rua das Palmeiras, 1.250"},
    {"Bairro", "Distrito Industrial"},
    {"Cidade", "Porto Ferreira"},
    {"Estado", "SP"},
    {"CEP", "13660-000"},
    {"Telefone", "(19) 3581-4400"},
    {"Fax", "(19) 3581-4401"},
    {"Email", "vendas@aguasclaras.example"},
    {"Homepage", "www.aguasclaras.example"},
    {"CNPJ", "12.345.678/0001-95"},
    {"IE", "556.123.456.119"},
};

// Nome, Cidade and Estado must stand in each entry, because Run() prints them with at(), which
// throws on a key that is not there. Other keys may be left out, as Fax is for the first one.
const std::vector<std::map<std::string, std::string>> kRepresentatives = {
    {{"Nome", "José Antônio Conceição"}, {"Endereco", "Av. Afonso Pena, 3.100, sala 504"},
     {"Bairro", "Funcionários"}, {"Cidade", "Belo Horizonte"}, {"Estado", "MG"},
     {"CEP", "30130-009"}, {"Telefone", "(31) 3222-1010"}, {"Email", "jose.conceicao@repres.example"}},
    {{"Nome", "Márcia Ribeiro Gonçalves"}, {"Endereco", "Rua XV de Novembro, 870"},
     {"Bairro", "Centro"}, {"Cidade", "Curitiba"}, {"Estado", "PR"}, {"CEP", "80020-310"},
     {"Telefone", "(41) 3019-2233"}, {"Fax", "(41) 3019-2234"}, {"Email", "marcia@repres.example"}},
    {{"Nome", "Representações Nordeste Ltda."}, {"Endereco", "Rua da Aurora, 45"},
     {"Bairro", "Boa Vista"}, {"Cidade", "Recife"}, {"Estado", "PE"}, {"CEP", "50050-000"},
     {"Telefone", "(81) 3421-7788"}, {"Homepage", "www.nordeste-repres.example"}},
};

// The fixed part of a product. AddProduct() derives the rest (price, quantity, master sizes,
// brand, origin) from the running index.
struct Item {
    const char* Description;
    const char* Colours;
    // 0 marks a piece sold without a volume, such as the flat plate; AddProduct() then stores an
    // empty text, not "0".
    int Content;  // ml
    int Width, Depth, Height;  // mm
};

// Twelve entries, as many as the default count, so a default run shows each once. From index 12 on
// they come round again with a series suffix on the description.
const Item kItems[] = {
    {"Caneca de cerâmica", "branco, azul-cobalto, verde-musgo", 350, 120, 85, 95},
    {"Pão de açúcar (pote decorativo)", "marfim, terracota", 1200, 140, 140, 210},
    {"Xícara de café com pires", "branco, preto fosco", 90, 110, 110, 60},
    {"Prato raso de porcelana", "branco", 0, 270, 270, 25},
    {"Travessa oval refratária", "transparente", 2500, 360, 240, 65},
    {"Açucareiro com tampa", "amarelo-ouro, lilás", 300, 100, 100, 110},
    {"Jarra de suco 1,5 l", "cristal, âmbar", 1500, 150, 120, 240},
    {"Bule esmaltado", "vermelho, creme", 1000, 200, 150, 180},
    {"Tigela de sobremesa", "rosa-chá, cinza", 250, 125, 125, 55},
    {"Fruteira de cerâmica vazada", "branco, grafite", 0, 290, 290, 90},
    {"Moringa de barro", "natural", 2000, 170, 170, 280},
    {"Petisqueira giratória", "madeira, branco", 0, 320, 320, 45},
};

// Four brands and five origins are cycled separately, so a pair of the two comes back only after
// 20 products.
const char* const kBrands[] = {"Águas Claras", "Serra Dourada", "Ipê Amarelo", "Maré Cheia"};
const char* const kOrigins[] = {"Porto Ferreira – SP", "Pomerode – SC", "Campo Largo – PR",
                                "Cunha – SP", "Importado (Portugal)"};

// DrawPhoto() takes two entries that lie two places apart. With six entries they are never the
// same one, so the plate and the cup differ in colour.
const TColor kPalette[] = {RGB(220, 90, 60), RGB(60, 120, 200), RGB(70, 160, 90),
                           RGB(230, 180, 50), RGB(150, 80, 170), RGB(40, 170, 170)};

// The amount stays a whole number of cents with a scale, so no binary fraction can creep in: 190
// with scale 2 is 1.90.
std::string Cents(std::int64_t cents) { return TDecimal(cents, 2).ToString(); }

// A simple picture of the product: a coloured plate with a cup shape and its reference.
TBitmap DrawPhoto(int index, const std::string& reference)
{
    TBitmap bitmap(kPhotoWidth, kPhotoHeight, pf24bit);
    TCanvas& c = bitmap.Canvas();
    const TColor main = kPalette[index % std::size(kPalette)];
    const TColor other = kPalette[(index + 2) % std::size(kPalette)];
    c.Brush().SetColor(RGB(245, 242, 235));
    c.FillRect(Rect(0, 0, kPhotoWidth, kPhotoHeight));
    c.Pen().SetColor(clGray);
    c.Brush().SetColor(other);
    c.Ellipse(30, 140, 270, 200);
    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(main);
    // The top edge of the cup sits at 40, 50 or 60 in turn, so neighbouring photos differ in shape
    // as well as in colour.
    c.Rectangle(90, 40 + index % 3 * 10, 190, 170);
    c.Ellipse(180, 80, 230, 140);
    // The background colour again: this smaller ellipse lies inside the last one and to the right
    // of the cup's body, which turns the disc into a handle with a hole.
    c.Brush().SetColor(RGB(245, 242, 235));
    c.Ellipse(192, 92, 218, 128);
    c.Font().SetName("Arial");
    c.Font().SetSize(12);
    c.Font().SetStyle({fsBold});
    c.Font().SetColor(clBlack);
    // Without the clear brush the text would be drawn on a box filled with the last brush colour.
    c.Brush().SetStyle(bsClear);
    c.TextOut(10, 8, reference);
    return bitmap;
}

// Returns the photo as the bytes of a picture file and sets format to the name printed for it.
// Even indexes give BMP, odd ones JPEG, so two products are enough to have both kinds.
std::string PhotoBytes(int index, const std::string& reference, std::string& format)
{
    TBitmap bitmap = DrawPhoto(index, reference);
    TMemoryStream out;
    if (index % 2 == 0) {
        bitmap.SaveToStream(out);
        format = "BMP";
    } else {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(kJpegQuality);
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(out);
        format = "JPEG";
    }
    // Copies the bytes out, since the stream and its memory end with this function.
    return std::string(out.View());
}

// Writes each text to the field named by its key. The data set must already be in an edit or
// insert, and the caller posts it afterwards.
void Fill(TDataSet& ds, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values)
        ds.FieldByName(name).SetAsString(value);
}

// Everything comes from i alone, so the same count gives the same products. Index 13, for example,
// is item 1 in its second series: "MC-0014", with " – linha 2" after the description.
void AddProduct(TDataSet& products, int i)
{
    const Item& item = kItems[i % std::size(kItems)];
    char ref[16];
    std::snprintf(ref, sizeof ref, "MC-%04d", i + 1);
    const int series = i / int(std::size(kItems));
    const std::string description =
        series == 0 ? item.Description : std::string(item.Description) + " – linha " + std::to_string(series + 1);
    // Runs through 6, 12, 18 and 24, always a multiple of 6; ProfMaster below relies on that when
    // it divides by 6.
    const int quantity = 6 * (1 + i % 4);
    // Exact costs in cents; every fifth product costs a third of a cent more, to keep a
    // value with three decimals in the catalogue.
    const std::int64_t unitCents = 190 + 137 * std::int64_t(i % 29);
    // Index 3 costs 601 cents and is stored as 6.01; index 4 costs 738 cents, becomes 7385 with
    // scale 3 and is stored as 7.385.
    const std::string unitCost = i % 5 == 4 ? TDecimal(unitCents * 10 + 5, 3).ToString() : Cents(unitCents);
    std::string format;
    // Drawn and encoded before Insert(), so an error here leaves no half-filled record behind.
    const std::string photo = PhotoBytes(i, ref, format);

    products.Insert();
    // For index 0 (a mug of 120 x 85 x 95, quantity 6) the master values are 120 * 2 + 20 = 260
    // wide, 85 * 1 + 15 = 100 deep and 95 * 2 + 10 = 200 high, with a cost of 190 * 6 - 50 = 1090
    // cents, or 10.90. The bar code is "789" and ten digits, here 7891000007919.
    Fill(products, {
        {"Referencia", ref},
        {"Descricao", description},
        {"CodBarras", "789" + std::to_string(1000000000 + 7919LL * (i + 1) % 1000000000)},
        {"Proveniencia", kOrigins[i % std::size(kOrigins)]},
        {"Marca", kBrands[i % std::size(kBrands)]},
        {"Cores", item.Colours},
        {"Conteudo", item.Content ? std::to_string(item.Content) : ""},
        {"Largura", std::to_string(item.Width)},
        {"Prof", std::to_string(item.Depth) + (i % 3 == 0 ? ".5" : "")},
        {"Altura", std::to_string(item.Height)},
        {"Quantidade", std::to_string(quantity)},
        {"PesoMaster", TDecimal(std::int64_t(quantity) * (350000 + 12500 * (i % 7)), 3).ToString()},
        {"LarguraMaster", std::to_string(item.Width * 2 + 20)},
        {"ProfMaster", std::to_string(item.Depth * (quantity / 6) + 15)},
        {"AlturaMaster", std::to_string(item.Height * 2 + 10)},
        {"CustoUnidade", unitCost},
        {"CustoMaster", Cents(unitCents * quantity - 50)},
        {"IPI", i % 4 == 0 ? "0" : "10.00"},
        {"Obs", i % 2 ? "Pode ir à lava-louças e ao micro-ondas." : "Peça artesanal: variações de cor são naturais."},
        {"Imprimir", i % 3 == 2 ? "False" : "True"},
    });
    // The picture is bytes, not text, so it goes in apart from Fill(), but before Post() so that
    // it belongs to the same record.
    products.FieldByName("Foto").LoadPictureFromBytes(photo);
    products.Post();
    // Price and print flag are read back from the data set after Post(), so the line shows what
    // the record holds, not what was handed in.
    std::printf("  %s  %-45s  R$ %-9s  foto %s %d x %d (%zu bytes)  Imprimir %s\n", ref,
                description.c_str(), products.FieldByName("CustoUnidade").AsString().c_str(),
                format.c_str(), kPhotoWidth, kPhotoHeight, photo.size(),
                products.FieldByName("Imprimir").AsString().c_str());
}

int Usage()
{
    std::fprintf(stderr, "usage: demo-catalogue DBFILE [PRODUCTS]  (PRODUCTS 0..%d, default %d)\n",
                 kMaxProducts, kDefaultProducts);
    return 2;
}

int Run(const std::string& path, int count)
{
    TCatalogue store(path);
    auto products = store.Products();
    // Only products are looked at: a catalogue with a company or representatives but no products
    // is still filled. The test comes before the transaction, so a refusal changes no record.
    if (!products->IsEmpty()) {
        std::fprintf(stderr, "demo-catalogue: %s already holds %d products; nothing written\n",
                     path.c_str(), products->RecordCount());
        return 1;
    }
    // One transaction for the whole catalogue: all of it or nothing.
    TTransaction tx(store.Database());
    auto company = store.Company();
    // The company's record is changed in place, whereas products and representatives are added
    // with Insert().
    company->Edit();
    Fill(*company, kCompany);
    company->Post();
    std::printf("Empresa: %s, %s - %s/%s, CNPJ %s, IE %s\n", kCompany.at("Nome").c_str(),
                kCompany.at("Endereco").c_str(), kCompany.at("Cidade").c_str(),
                kCompany.at("Estado").c_str(), kCompany.at("CNPJ").c_str(), kCompany.at("IE").c_str());

    std::printf("Produtos: %d\n", count);
    for (int i = 0; i < count; ++i)
        AddProduct(*products, i);

    auto reps = store.Representatives();
    std::printf("Representantes: %zu\n", kRepresentatives.size());
    for (const auto& r : kRepresentatives) {
        reps->Insert();
        Fill(*reps, r);
        reps->Post();
        std::printf("  %s (%s/%s)\n", r.at("Nome").c_str(), r.at("Cidade").c_str(), r.at("Estado").c_str());
    }
    // The lines printed so far precede the commit and prove nothing about the file; the "Banco de
    // dados" line is the one that tells the rows are stored.
    tx.Commit();
    std::printf("Banco de dados: %s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return Usage();
    int count = kDefaultProducts;
    if (argc == 3) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        // An empty argument would otherwise read as 0, and "12x" as 12. The range is tested while
        // n is still a long; strtol turns an overflow into the largest or smallest long, which
        // fails here too. 0 is accepted and writes only the company and the representatives.
        if (*argv[2] == '\0' || *end != '\0' || n < 0 || n > kMaxProducts)
            return Usage();
        count = int(n);
    }
    // Drawing text needs a font database; no window is ever shown.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads the platform name when this object is built, so the variable has to be set before
    // it. The 0 passed to setenv keeps a platform the caller has already chosen.
    QGuiApplication app(argc, argv);
    try {
        return Run(argv[1], count);
    } catch (const Exception& e) {
        std::fprintf(stderr, "demo-catalogue: %s\n", AnsiToUtf8(e.Message()).c_str());
        return 1;
    }
}
