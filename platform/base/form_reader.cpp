/*
 * Reads a form description and applies it to a component tree, creating components that are not
 * there yet. ReadForm passes the text to a TFormReader, which walks the nested objects
 * recursively; a property line is parsed into an Assignment and applied by Assign before the next
 * line is read. References to other components are queued in a Context and resolved after the
 * whole text, because they may name components that come later. After that the loading flags are
 * cleared and Loaded is called. SetPropertyText sends a single value through the same assignment
 * code.
 */
#include "formstream.h"

#include "form_parser.h"

#include <QFile>
#include <QString>

#include <set>

using namespace formtext;

namespace {

// ---------------------------------------------------------------------------------
// Assigning

class Context : public TReadContext {
public:
    explicit Context(TComponent* root) : root_(root) {}

    const std::any* FindMethod(const AnsiString& name) const override
    {
        // Without a root there are no methods to look up, so the answer is null.
        return root_ ? root_->FindMethod(name) : nullptr;
    }
    void RecordHandler(const TPersistent* obj, const AnsiString& prop, const AnsiString& handler) override
    {
        if (root_)
            root_->SetHandlerName(obj, prop, handler);
    }
    void RequestComponent(const AnsiString& name, std::function<void(TComponent*)> assign) override
    {
        // Only queues the request, stamped with the position last given to At; assign runs later,
        // in RunFixups.
        fixups_.push_back(Fixup{line_, where_, name, std::move(assign)});
    }

    // Where the assignment being made stands, for fix-up errors.
    void At(int line, const AnsiString& where)
    {
        line_ = line;
        where_ = where;
    }

    TComponent* Resolve(std::string_view name) const
    {
        // With no dot, substr(0, npos) takes the whole name. For Form1.Panel.Edit the head is
        // Form1; Panel is then looked up in it, and Edit in Panel.
        const size_t dot = name.find('.');
        const std::string_view head = name.substr(0, dot);
        TComponent* c = nullptr;
        if (root_) {
            if (AnsiSameText(root_->Name(), head))
                c = root_;
            else
                c = root_->FindComponent(head);
        }
        // The root and its own components win over a global component of the same name.
        if (!c)
            c = FindGlobalComponent(head);
        std::string_view rest = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
        while (c && !rest.empty()) {
            const size_t d = rest.find('.');
            c = c->FindComponent(rest.substr(0, d));
            rest = d == std::string_view::npos ? std::string_view() : rest.substr(d + 1);
        }
        return c;
    }

    void RunFixups()
    {
        // Moved out first, so an assign that asks for another component adds to the new list and
        // does not disturb this loop.
        auto pending = std::move(fixups_);
        fixups_.clear();
        for (auto& f : pending) {
            TComponent* c = Resolve(f.name);
            if (!c)
                Fail(f.line, "Error reading " + f.where + ": Component " + f.name + " not found");
            try {
                f.assign(c);
            } catch (const Exception& e) {
                Fail(f.line, "Error reading " + f.where + ": " + e.Message());
            } catch (const std::exception& e) {
                Fail(f.line, "Error reading " + f.where + ": " + e.what());
            }
        }
    }

private:
    struct Fixup {
        int line;
        AnsiString where;
        AnsiString name;
        std::function<void(TComponent*)> assign;
    };
    TComponent* root_;
    int line_ = 0;
    AnsiString where_;
    std::vector<Fixup> fixups_;
};

void Assign(TPersistent* obj, const Assignment& a, const AnsiString& ownerPath, Context& ctx, int depth);

void AssignTo(TPersistent* target, const TPropInfo& info, const Assignment& a, const AnsiString& where,
    Context& ctx, int depth)
{
    const Parsed& v = a.value;
    switch (info.Kind()) {
    case TPropKind::Object:
        throw EConvertError("Invalid property value: " + info.Name() + " is an object; name its properties");
    case TPropKind::Strings: {
        auto* list = dynamic_cast<TStringList*>(info.GetObject(*target));
        // Tested before Clear, so a value of the wrong sort leaves the old texts in place.
        if (!list || v.collection || v.value.type != TFormValue::Type::List)
            throw EConvertError("Invalid property value: " + info.Name() + " takes a list of texts");
        list->Clear();
        for (const auto& s : v.value.items)
            list->Add(s);
        return;
    }
    case TPropKind::Collection: {
        auto* coll = dynamic_cast<TCollection*>(info.GetObject(*target));
        if (!coll || !v.collection)
            throw EConvertError("Invalid property value: " + info.Name() + " takes a list of items");
        // The value replaces the old items and does not add to them. Items are filled in order, so
        // when one fails those before it stay.
        coll->Clear();
        for (size_t i = 0; i < v.items.size(); ++i) {
            TCollectionItem* item = coll->Add();
            // The index counts from 0 and shows up in errors, as in Grid.Columns[2].Width.
            const AnsiString itemPath = where + "[" + IntToStr((long long)i) + "]";
            for (const auto& sub : v.items[i])
                Assign(item, sub, itemPath, ctx, depth + 1);
        }
        return;
    }
    default:
        if (v.collection)
            throw EConvertError("Invalid property value: " + info.Name() + " cannot take a list of items");
        info.SetValue(*target, v.value, &ctx);
        return;
    }
}

// Assigns one `path = value` to obj; every failure becomes an EParserError naming the line.
void Assign(TPersistent* obj, const Assignment& a, const AnsiString& ownerPath, Context& ctx, int depth)
{
    const AnsiString where = ownerPath.empty() ? a.path : ownerPath + "." + a.path;
    if (depth > kMaxDepth)
        Fail(a.line, "Error reading " + where + ": nested too deeply");
    // Has to come before AssignTo: a component request queued while the value is set copies this
    // position for its own later error.
    ctx.At(a.line, where);
    TPersistent* target = obj;
    std::string_view rest = a.path;
    const TPropInfo* info = nullptr;
    // Walks down to the object that holds the property. For Font.Name, Font must be an object
    // property; target becomes that object and rest becomes Name, which is found there and ends
    // the loop.
    for (;;) {
        const size_t dot = rest.find('.');
        const std::string_view step = rest.substr(0, dot);
        info = target->Published().Find(step);
        // A published property is preferred to a component of the same name. The last step has no
        // dot after it, so it has to be a property.
        if (!info && dot != std::string_view::npos) {
            // A component's own components are reached by name too ("Filtros.HTML.Author").
            auto* comp = dynamic_cast<TComponent*>(target);
            if (TComponent* sub = comp ? comp->FindComponent(step) : nullptr) {
                target = sub;
                rest = rest.substr(dot + 1);
                continue;
            }
        }
        if (!info)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " does not exist");
        if (dot == std::string_view::npos)
            break;
        if (info->Kind() != TPropKind::Object)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " is not an object");
        TPersistent* next = info->GetObject(*target);
        if (!next)
            Fail(a.line, "Error reading " + where + ": Property " + AnsiString(step) + " holds no object");
        target = next;
        rest = rest.substr(dot + 1);
    }
    try {
        AssignTo(target, *info, a, where, ctx, depth);
    } catch (const EParserError&) {
        // An error from inside a collection item already carries its own line and path, so it
        // passes on unchanged.
        throw;
    } catch (const Exception& e) {
        Fail(a.line, "Error reading " + where + ": " + e.Message());
    } catch (const std::exception& e) {
        Fail(a.line, "Error reading " + where + ": " + e.what());
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Reader

class TFormReader {
public:
    TFormReader(TComponent* root, std::string_view text) : root_(root), lex_(text), ctx_(root) {}

    // Read empties touched_ before it calls Loaded, so there is work here only when reading
    // failed. The weak pointer is tested before the component is used, as it may have been freed
    // by then.
    ~TFormReader()
    {
        // After a failure: whatever is still ours is no longer loading.
        for (const Touched& t : touched_)
            if (!t.alive.expired())
                t.component->loading_ = false;
    }

    void Read()
    {
        if (!root_)
            throw EParserError("No component to read the form into");
        // Kept now, because the header errors below are raised after its tokens have been taken.
        const int line = lex_.Line();
        if (!IsObjectKeyword())
            Fail(line, "'object' expected but " + Describe(lex_.Peek()) + " found");
        lex_.Take();
        auto [name, cls] = ReadHeader();
        if (!cls.empty() && !AnsiSameText(cls, root_->ClassName()))
            Fail(line, "The form holds a " + cls + ", not a " + root_->ClassName());
        // A header without a name leaves the root's name as it is.
        if (!name.empty() && name != root_->Name()) {
            try {
                root_->SetName(UniqueRootName(name));
            } catch (const Exception& e) {
                Fail(line, e.Message());
            }
        }
        Touch(root_);
        stack_.push_back(root_);
        ReadBody(root_, 0);
        stack_.pop_back();
        if (lex_.Peek().kind != Token::Kind::End)
            Fail(lex_.Line(), "End of file expected but " + Describe(lex_.Peek()) + " found");
        // Needs the complete tree, since a reference may point to an object written further down.
        // The components still count as loading while their references are set.
        ctx_.RunFixups();
        for (const Touched& t : touched_)
            t.component->loading_ = false;
        // A Loaded may free components; call only those still alive.
        const auto loaded = std::move(touched_);
        // Left empty so that the destructor has nothing to do if a Loaded throws.
        touched_.clear();
        for (const Touched& t : loaded)
            if (!t.alive.expired())
                t.component->Loaded();
    }

private:
    bool IsObjectKeyword() const
    {
        return lex_.IsKeyword("object") || lex_.IsKeyword("inherited") || lex_.IsKeyword("inline");
    }

    // A second form of one class next to the first, as a window reopened before the
    // first is freed: "Sobre_1", as the class library names it.
    AnsiString UniqueRootName(const AnsiString& name) const
    {
        // Only components of the same owner compete for the name, and the root itself does not
        // count. If Sobre and Sobre_1 are both taken by others, the loop ends at Sobre_2.
        const TComponent* owner = root_->Owner();
        auto taken = [&](const AnsiString& n) {
            const TComponent* other = owner ? owner->FindComponent(n) : nullptr;
            return other && other != root_;
        };
        if (!taken(name))
            return name;
        for (int i = 1;; ++i)
            if (const AnsiString n = name + "_" + std::to_string(i); !taken(n))
                return n;
    }

    struct Touched {
        TComponent* component;
        std::weak_ptr<const void> alive;
    };

    // "Name: TClass", "TClass" or ": TClass".
    std::pair<AnsiString, AnsiString> ReadHeader()
    {
        AnsiString name, cls;
        if (lex_.IsSymbol(':')) {
            lex_.Take();
            cls = lex_.ExpectIdent("Class name");
        } else {
            const int line = lex_.Line();
            AnsiString first = lex_.ExpectIdent("Component name");
            if (lex_.IsSymbol(':')) {
                lex_.Take();
                name = std::move(first);
                cls = lex_.ExpectIdent("Class name");
            } else {
                // A lone identifier is the class, not the name: "object TPanel" describes an
                // unnamed component.
                cls = std::move(first);
            }
            if (!name.empty() && !IsValidIdent(name))
                Fail(line, "\"" + name + "\" is not a valid component name");
        }
        if (cls.find('.') != AnsiString::npos)
            Fail(lex_.Line(), "\"" + cls + "\" is not a valid class name");
        // An index after the header ("[2]") marks an inherited position; not needed here.
        return {name, cls};
    }

    void Touch(TComponent* c)
    {
        // insert tells whether c is new, so a component mentioned twice is listed once, at its
        // first place, and gets one Loaded call.
        if (seen_.insert(c).second) {
            touched_.push_back(Touched{c, c->Liveness()});
            c->loading_ = true;
        }
    }

    void ReadBody(TComponent* comp, int depth)
    {
        if (depth > kMaxDepth)
            Fail(lex_.Line(), "Objects nested too deeply");
        const AnsiString path = comp == root_ ? root_->Name() : comp->Name();
        for (;;) {
            const Token& t = lex_.Peek();
            if (t.kind == Token::Kind::End)
                Fail(t.line, "'end' expected for " + (path.empty() ? comp->ClassName() : path) + " but end of file found");
            // Keywords are identifiers to the lexer, so they are tested before a property name is
            // assumed.
            if (lex_.IsKeyword("end")) {
                lex_.Take();
                return;
            }
            if (IsObjectKeyword()) {
                lex_.Take();
                ReadChildObject(comp, t.line, depth);
                continue;
            }
            if (t.kind != Token::Kind::Ident)
                Fail(t.line, "Property name expected but " + Describe(t) + " found");
            Assignment a;
            a.line = t.line;
            a.path = lex_.Take().text;
            lex_.ExpectSymbol('=');
            // Parsed in full before Assign, so a malformed value changes nothing; the lines before
            // it have already been applied.
            a.value = ParseValue(lex_, 0);
            Assign(comp, a, path, ctx_, 0);
        }
    }

    void ReadChildObject(TComponent* container, int line, int depth)
    {
        auto [name, cls] = ReadHeader();
        // Looked up in the root and not in the container, because new components are inserted into
        // the root at whatever depth they stand. A match is updated in place, while an unnamed
        // object is created anew.
        TComponent* child = name.empty() ? nullptr : root_->FindComponent(name);
        if (child) {
            if (!AnsiSameText(child->ClassName(), cls))
                Fail(line, name + " is a " + child->ClassName() + ", not a " + cls);
            // stack_ holds the objects whose bodies are still open, from the root down. Placing
            // one of them inside itself would close a cycle.
            for (TComponent* open : stack_)
                if (open == child)
                    Fail(line, name + " cannot hold itself");
        } else {
            TComponentFactory factory = FindClass(cls);
            if (!factory)
                Fail(line, "Class " + cls + " not found");
            // A component that could not be placed in the root would belong to no one.
            auto dropUnowned = [&child] {
                // A child that has an owner is left to that owner; only an unowned one is deleted.
                if (child && !child->Owner())
                    delete child;
                child = nullptr;
            };
            try {
                child = factory(root_);
                if (!child)
                    Fail(line, "Class " + cls + " could not be created");
                // The factory may already have made root_ the owner, and then there is nothing to
                // insert.
                if (child->Owner() != root_)
                    root_->InsertComponent(child);
                child->SetName(name);
            } catch (const EParserError&) {
                dropUnowned();
                throw;
            } catch (const Exception& e) {
                dropUnowned();
                Fail(line, "Error creating " + name + ": " + e.Message());
            } catch (const std::exception& e) {
                dropUnowned();
                Fail(line, "Error creating " + name + ": " + e.what());
            }
        }
        // Flagged as loading before the container receives it and before its properties are set.
        Touch(child);
        try {
            container->ReadChild(child);
        } catch (const Exception& e) {
            Fail(line, "Error reading " + name + ": " + e.Message());
        } catch (const std::exception& e) {
            Fail(line, "Error reading " + name + ": " + e.what());
        }
        stack_.push_back(child);
        ReadBody(child, depth + 1);
        stack_.pop_back();
    }

    TComponent* root_;
    Lexer lex_;
    Context ctx_;
    std::vector<Touched> touched_;
    std::set<TComponent*> seen_;
    std::vector<TComponent*> stack_;
};

namespace {

std::string ReadAll(TStream& stream)
{
    std::string text;
    char buf[65536];
    for (;;) {
        // A stream may give fewer bytes than asked, so reading goes on until the count is zero or
        // less.
        const auto n = stream.Read(buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    return text;
}

} // namespace

void ReadForm(TComponent* root, std::string_view utf8Text)
{
    TFormReader reader(root, utf8Text);
    reader.Read();
}

void ReadFormStream(TComponent* root, TStream& stream)
{
    ReadForm(root, ReadAll(stream));
}

void ReadFormFile(TComponent* root, const FilePath& fileName)
{
    if (fileName.size() > 1 && fileName[0] == ':' && fileName[1] == '/') {
        // A description compiled into the program as a Qt resource.
        QFile resource(QString::fromUtf8(fileName));
        if (!resource.open(QIODevice::ReadOnly))
            throw EFOpenError(fileName);
        const QByteArray bytes = resource.readAll();
        // bytes lives until ReadForm has returned, which the view into it requires.
        ReadForm(root, std::string_view(bytes.constData(), size_t(bytes.size())));
        return;
    }
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    ReadFormStream(root, file);
}

void SetPropertyText(TPersistent* obj, std::string_view path, std::string_view valueText, TComponent* root)
{
    if (!obj)
        throw EParserError("No object to set " + AnsiString(path) + " on");
    // If obj is no component, root stays null: handlers are then not recorded and names are sought
    // among global components only.
    if (!root)
        root = dynamic_cast<TComponent*>(obj);
    Lexer lex(valueText);
    Assignment a;
    a.line = 1;
    a.path = AnsiString(path);
    a.value = ParseValue(lex, 0);
    // Checked before assigning, so a value text of "1 2" is refused and the property keeps its
    // value.
    if (lex.Peek().kind != Token::Kind::End)
        Fail(lex.Line(), "End of value expected but " + Describe(lex.Peek()) + " found");
    Context ctx(root);
    Assign(obj, a, "", ctx, 0);
    // There is no later text to wait for, so a reference is resolved at once.
    ctx.RunFixups();
}
