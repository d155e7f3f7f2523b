// The record windows' work on the catalogue, for catalogues of 100, 1,000 and 10,000
// products with photos: moving to the next record (every field read, the photo decoded
// and drawn into the photo control's area), one keystroke of the reference search, and
// saving one product. Each should cost the same whatever the catalogue's size.
#include "base/streams.h"
#include "data/database.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"
#include "records/catalogue.h"
#include "records/produnt.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/controls/stdctrls.h"
#include "dbctrls/dbedit.h"
#include "dbctrls/dbimage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Times single record operations, first through the product window and then on the data set alone.
// Stores keeps one filled catalogue per size for the whole process, so the benchmarks share them
// and the changes made by BM_SaveProduct remain in the file. BM_WindowNextRecord also needs the
// main form and a current catalogue in place before it opens its window. Each benchmark counts one
// item per iteration, so the results read as operations per second.
constexpr int kPhotoWidth = 400;
constexpr int kPhotoHeight = 300;
// The product window's photo control.
constexpr int kControlWidth = 305;
constexpr int kControlHeight = 219;

// Odd numbers give a JPEG and even ones a bitmap; the FotoFormato bound in Catalogues::Of relies
// on the same parity.
std::string Photo(int i)
{
    TBitmap bitmap(kPhotoWidth, kPhotoHeight, pf24bit);
    TCanvas& c = bitmap.Canvas();
    c.Brush().SetColor(RGB(245, 242, 235));
    c.FillRect(Rect(0, 0, kPhotoWidth, kPhotoHeight));
    // The remainders keep each channel at 239 or less, so none overflows a byte. For i = 1 the
    // colour is 77, 101, 83.
    c.Brush().SetColor(RGB(40 + i * 37 % 200, 90 + i * 11 % 150, 60 + i * 23 % 180));
    c.FillRect(Rect(40, 30, 360, 270));
    TMemoryStream out;
    if (i % 2) {
        TJPEGImage jpeg;
        jpeg.Assign(&bitmap);
        jpeg.SaveToStream(out);
    } else {
        bitmap.SaveToStream(out);
    }
    // Copies the bytes out, because the stream ends with this function.
    return std::string(out.View());
}

// Zero padding gives all references used here the same length, 42 becoming REF-00042, so a whole
// reference is a prefix of no other one.
std::string Reference(int i)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "REF-%05d", i);
    return ref;
}

// One catalogue file per size, filled once in one transaction.
class Catalogues {
public:
    // The first call for a size creates and fills the file; later calls return the same catalogue.
    // The map holds pointers, so references already handed out stay valid when another size is
    // added.
    TCatalogue& Of(int products)
    {
        auto& store = stores_[products];
        if (!store) {
            store = std::make_unique<TCatalogue>(
                dir_.filePath(QString("catalogue-%1.db").arg(products)).toStdString());
            // Both photos are encoded once and shared by all rows, which keeps filling 10,000
            // products cheap.
            const std::string photos[] = {Photo(0), Photo(1)};
            TTransaction tx(store->Database());
            TStatement st(store->Database(),
                          "INSERT INTO Produtos (Referencia, Descricao, Marca, Cores, Conteudo, "
                          "Largura, Prof, Altura, Quantidade, CustoUnidade, IPI, Obs, Imprimir, "
                          "FotoFormato, Foto) VALUES (?, ?, 'Marca', 'azul, verde', '350', '80', "
                          "'80', '120', 12, '12.50', '10', 'Observações', 'True', ?, ?)");
            for (int i = 0; i < products; ++i) {
                // The statement is prepared once, so it must be reset before it takes the next
                // row's values.
                st.Reset();
                st.Bind(1, Reference(i));
                st.Bind(2, "Produto de catálogo número " + std::to_string(i));
                st.Bind(3, i % 2 ? "JPEG" : "BMP");
                st.BindBlob(4, photos[i % 2]);
                st.Execute();
            }
            tx.Commit();
        }
        return *store;
    }

private:
    // Declared before stores_ so that the catalogues are destroyed before the folder with their
    // files is removed.
    QTemporaryDir dir_;
    std::map<int, std::unique_ptr<TCatalogue>> stores_;
};

Catalogues& Stores()
{
    static Catalogues stores;
    return stores;
}

void BM_NextRecord(benchmark::State& state)
{
    auto products = Stores().Of(int(state.range(0))).Products();
    TBitmap control(kControlWidth, kControlHeight, pf24bit);
    std::size_t bytes = 0;
    for (auto _ : state) {
        products->Next();
        // Goes back to the first record at the end, since the library may ask for more iterations
        // than there are products.
        if (products->Eof())
            products->First();
        // Adding up the sizes gives the reads a result that DoNotOptimize keeps alive after the
        // loop.
        for (int f = 0; f < products->FieldCount(); ++f)
            bytes += products->Fields(f).AsString().size();
        // A new picture each time, so nothing decoded for the previous record can be reused.
        TPicture photo;
        products->FieldByName("Foto").LoadIntoPicture(photo);
        control.Canvas().Brush().SetColor(clBtnFace);
        control.Canvas().FillRect(Rect(0, 0, kControlWidth, kControlHeight));
        if (const TGraphic* g = photo.Graphic())
            control.Canvas().Draw(0, 0, *g);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

void BM_SearchKeystroke(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto products = Stores().Of(n).Products();
    int i = 0;
    // 7919 is prime and shares no factor with the sizes used, so the first n lookups reach n
    // different products in scattered order. With n = 100 they are 0, 19, 38 and so on.
    for (auto _ : state) {
        // The last keystroke of a whole reference, a different product each time.
        const std::string typed = Reference((i++ * 7919) % n);
        if (!products->LocatePrefix("Referencia", typed))
            state.SkipWithError("reference not found");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SaveProduct(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto products = Stores().Of(n).Products();
    // All iterations save the same record, the middle one, so moving between records is not part
    // of the cost.
    products->SetRecNo(n / 2);
    int i = 0;
    for (auto _ : state) {
        products->Edit();
        // i grows here, so the next line already sees the new value: the first pass writes
        // description 0 and cost 1.25. The description differs on every pass, so each Post has a
        // real change to save.
        products->FieldByName("Descricao").SetAsString("Descrição alterada " + std::to_string(i++));
        products->FieldByName("CustoUnidade").SetAsString(std::to_string(i % 100) + ".25");
        products->Post();
    }
    state.SetItemsProcessed(state.iterations());
}

// A main window to hold the product window: an MDI frame with the navigation pictures.
TForm* MainWindow()
{
    // The lambda runs only on the first call; later sizes reuse the same form.
    static TForm* main = [] {
        Application().Initialize();
        auto* f = new TForm(Application().Root());
        f->SetName("Princ");
        f->SetFormStyle(fsMDIForm);
        f->SetBounds(0, 0, 716, 544);
        auto* bar = new TStatusBar(f);
        bar->SetName("StatusBar");
        bar->SetAutoHint(true);
        static_cast<TStatusPanel*>(bar->Panels()->Add())->SetWidth(440);
        bar->SetParent(f);
        auto* images = new TImageList(f);
        images->SetName("ImageNaveg");
        for (int i = 0; i < 12; ++i) {
            QPixmap p(16, 16);
            p.fill(Qt::gray);
            images->Add(p);
        }
        Application().SetMainForm(f);
        Application().RegisterForm(f);
        f->Show();
        return f;
    }();
    return main;
}

// The product window's next button: the fields and the photo shown and painted.
void BM_WindowNextRecord(benchmark::State& state)
{
    MainWindow();
    SetCurrentCatalogue(&Stores().Of(int(state.range(0))));
    JanelasAbertas.fill(false);
    // CadProdutos is read only after this call, which receives it as the window to open.
    OpenOrShow(jaProdutos, CadProdutos);
    TCadProdutos* w = CadProdutos;
    for (auto _ : state) {
        // When the next button is disabled, ToolButton8 is clicked instead so that the loop can go
        // on.
        if (w->ToolButton1->Enabled())
            w->ToolButton1->Click();
        else
            w->ToolButton8->Click();
        // grab paints the control into a pixmap at once, so painting is timed without waiting for
        // the event loop.
        benchmark::DoNotOptimize(w->Foto->Widget()->grab());
        benchmark::DoNotOptimize(w->EditDesc->LineEdit()->text());
    }
    state.SetItemsProcessed(state.iterations());
    w->Close();
    // Lets events posted by Close run while the catalogue is still the current one.
    QApplication::processEvents();
    SetCurrentCatalogue(nullptr);
}

}  // namespace

// The saving benchmark is registered last, so in a full run the others work on catalogues it has
// not yet changed.
BENCHMARK(BM_WindowNextRecord)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextRecord)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKeystroke)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProduct)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
