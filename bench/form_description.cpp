// Reading and writing form descriptions of growing size: bytes per second.
#include "base/component.h"
#include "base/formstream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

class TBenchFont : public TPersistent {
public:
    const TPropertyList& Published() const override { return PublishedTable<TBenchFont>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TBenchFont>& p)
    {
        p.Text("Name", &TBenchFont::name);
        // The default repeats the initial value of height; keep the two equal. Description() asks
        // for -17, so the labels it describes carry a height other than the default.
        p.Int("Height", &TBenchFont::height).Default(-13);
        // The names stand in the order of the TStyle enumerators, and nothing else here ties a
        // name to its value: reorder both together.
        p.Set("Style", {"fsBold", "fsItalic", "fsUnderline"}, &TBenchFont::style);
    }
    enum class TStyle { fsBold, fsItalic, fsUnderline };
    AnsiString name;
    int height = -13;
    TSet<TStyle> style;
};

class TBenchLabel : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TBenchLabel"; }
    const TPropertyList& Published() const override { return PublishedTable<TBenchLabel>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TBenchLabel>& p)
    {
        p.Text("Caption", &TBenchLabel::caption);
        p.Float("Left", &TBenchLabel::left);
        p.Float("Top", &TBenchLabel::top);
        // The label owns its font and publishes it through the getter; the dotted lines such as
        // Font.Name in Description() are meant for the font's own properties.
        p.Object("Font", &TBenchLabel::Font);
    }
    TBenchFont* Font() const { return font.get(); }
    AnsiString caption;
    double left = 0, top = 0;
    std::unique_ptr<TBenchFont> font = std::make_unique<TBenchFont>();
};

class TBenchForm : public TComponent {
public:
    TBenchForm() : TComponent(nullptr) {}
    AnsiString ClassName() const override { return "TBenchForm"; }
};

// The text grows linearly with the count, and the index keeps the label names distinct: label 12
// gets the name Label12 and Top = 12.25. A count of 0 leaves an empty form.
std::string Description(int labels)
{
    std::string text = "object Form: TBenchForm\n";
    for (int i = 0; i < labels; ++i) {
        const std::string n = std::to_string(i);
        // The escapes are the UTF-8 bytes of two accented letters. A hex escape runs on over any
        // hex digit, so a letter from a to f right after one would be swallowed; the o here ends
        // it.
        text += "  object Label" + n + ": TBenchLabel\n"
                "    Caption = 'Descri\xC3\xA7\xC3\xA3o " + n + "'\n"
                "    Left = 6.09\n    Top = " + n + ".25\n"
                "    Font.Name = 'Arial'\n    Font.Height = -17\n    Font.Style = [fsBold]\n"
                "  end\n";
    }
    return text + "end\n";
}

void BM_ReadForm(benchmark::State& state)
{
    // Registered before the first read, since the text names the class only as a string. Both
    // benchmarks do it, so either can run alone.
    RegisterComponentClass<TBenchLabel>("TBenchLabel");
    const std::string text = Description(int(state.range(0)));
    for (auto _ : state) {
        // A new form for each pass keeps labels from piling up; building and destroying it is part
        // of the measured time.
        TBenchForm form;
        ReadForm(&form, text);
        benchmark::DoNotOptimize(form.ComponentCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadForm)->Arg(10)->Arg(100)->Arg(1000);

void BM_WriteForm(benchmark::State& state)
{
    RegisterComponentClass<TBenchLabel>("TBenchLabel");
    TBenchForm form;
    ReadForm(&form, Description(int(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = WriteForm(&form);
        // The last pass's length is multiplied by the iteration count, which relies on every pass
        // writing the same text.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(BM_WriteForm)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
