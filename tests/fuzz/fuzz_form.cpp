// The form-description reader on any text, into a root that publishes one property of
// every kind, with the report engine's and the export pack's components registered as
// the application registers them. A damaged text raises EParserError; whatever was read
// must then be writable again and freed cleanly.
#include "base/component.h"
#include "base/errors.h"
#include "base/formstream.h"
#include "base/stringlist.h"
#include "report/report.h"
#include "startup/startup.h"
#include "xpexport/settings.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class TFuzzItem : public TCollectionItem {
public:
    AnsiString ClassName() const override { return "TFuzzItem"; }
    const TPropertyList& Published() const override { return PublishedTable<TFuzzItem>(TCollectionItem::Published()); }
    static void DefineProperties(TPublisher<TFuzzItem>& p)
    {
        p.Text("Caption", &TFuzzItem::caption);
        p.Int("Width", &TFuzzItem::width);
    }
    AnsiString caption;
    int width = 0;
};

class TFuzzForm : public TComponent {
public:
    explicit TFuzzForm(TComponent* owner) : TComponent(owner)
    {
        PublishMethod("FormClose", &TFuzzForm::FormClose);
    }
    AnsiString ClassName() const override { return "TFuzzForm"; }
    const TPropertyList& Published() const override { return PublishedTable<TFuzzForm>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TFuzzForm>& p)
    {
        using C = TFuzzForm;
        p.Text("Caption", &C::caption);
        p.Int("Left", &C::left);
        p.Float("Ratio", &C::ratio);
        p.Bool("Visible", &C::visible);
        p.Strings("Lines", [](const C& c) { return c.lines.get(); });
        p.Collection("Panels", [](const C& c) { return c.panels.get(); });
        p.Binary("Data", &C::data);
        p.Component("Focus", &C::focus);
        p.Event("OnClose", &C::onClose);
    }
    void FormClose(TObject*) {}
    void Notification(TComponent* c, TOperation op) override
    {
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove && c == focus)
            focus = nullptr;
    }

    AnsiString caption;
    int left = 0;
    double ratio = 0;
    bool visible = true;
    std::unique_ptr<TStringList> lines = std::make_unique<TStringList>();
    std::unique_ptr<TCollection> panels = std::make_unique<TCollection>(TCollection::FactoryOf<TFuzzItem>());
    std::vector<std::uint8_t> data;
    TComponent* focus = nullptr;
    TNotifyEvent onClose;
};

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Fonts and pictures of the printables need a platform; offscreen has a font database.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_form";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    RegisterFormClasses();
    XpExportStart();
    RegisterComponentClass<TFuzzForm>("TFuzzForm");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartOnce();
    auto root = std::make_unique<TFuzzForm>(nullptr);
    bool read = false;
    try {
        ReadForm(root.get(), std::string_view(reinterpret_cast<const char*>(data), size));
        read = true;
    } catch (const EParserError&) {
    }
    const std::string written = WriteForm(root.get());
    // What the reader accepted, the writer writes so that it reads back.
    if (read) {
        auto again = std::make_unique<TFuzzForm>(nullptr);
        try {
            ReadForm(again.get(), written);
        } catch (const EParserError& e) {
            std::fprintf(stderr, "%s\n%s", e.what(), written.c_str());
            std::abort();
        }
    }
    return 0;
}
