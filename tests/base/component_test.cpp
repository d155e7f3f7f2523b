/*
 * Exercises component ownership, property tables, the class registry and collections by building
 * small object trees and checking what they hold afterwards. Ownership tests rely on destruction
 * order and on notices sent to the components that remain; TTracked writes its name to a shared
 * log as it dies, so a test that reads the log clears it first. The property tests look names up
 * in published tables and follow dotted paths into the settings behind Shared(). Those settings
 * outlive a test, so the test that changes them resets them before and after.
 */
#include "form_fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

std::vector<std::string>& Freed()
{
    static std::vector<std::string> log;
    return log;
}

class TTracked : public TComponent {
public:
    TTracked(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
    // The name is still readable here, because the TComponent part is destroyed only after this
    // body has run.
    ~TTracked() override { Freed().push_back(Name()); }
    AnsiString ClassName() const override { return "TTracked"; }
};

} // namespace

TEST(Components, OwnerFreesWhatItOwnsLastCreatedFirst)
{
    Freed().clear();
    {
        TComponent owner(nullptr);
        new TTracked(&owner, "A");
        auto* b = new TTracked(&owner, "B");
        new TTracked(b, "B1");
        new TTracked(&owner, "C");
        // B1 belongs to B, so the owner counts three components, not four.
        EXPECT_EQ(owner.ComponentCount(), 3);
    }
    // B logs itself in its own destructor body; B1 follows when B's base part frees what B owns,
    // and A, the first created, goes last.
    EXPECT_EQ(Freed(), (std::vector<std::string>{"C", "B", "B1", "A"}));
}

TEST(Components, AFreedComponentLeavesItsOwner)
{
    TComponent owner(nullptr);
    auto* a = new TTracked(&owner, "A");
    auto* b = new TTracked(&owner, "B");
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    // Deleting the first component moves B from index 1 to 0, so index 1 is now past the end.
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(b->ComponentIndex(), 0);
    EXPECT_THROW(owner.Components(1), EListError);
}

TEST(Components, FindComponentIgnoresCaseAndNamesAreUniquePerOwner)
{
    TComponent owner(nullptr);
    auto* a = new TTracked(&owner, "EditNome");
    EXPECT_EQ(owner.FindComponent("editnome"), a);
    EXPECT_EQ(owner.FindComponent("Other"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    auto* b = new TTracked(&owner, "EditRef");
    // The clash is found without regard to case, and the refused rename leaves the old name in
    // place.
    EXPECT_THROW(b->SetName("EDITNOME"), EComponentError);
    EXPECT_EQ(b->Name(), "EditRef");
    b->SetName("editref"); // renaming itself in another case is allowed
    EXPECT_EQ(b->Name(), "editref");

    struct Case { const char* name; bool valid; };
    // A name starts with an ASCII letter or underscore and goes on with digits allowed; empty is
    // accepted too. The last case holds accented letters as Windows-1252 bytes, which are refused.
    const Case cases[] = {{"RlLabel1", true}, {"_x", true}, {"", true}, {"1abc", false},
                          {"a b", false}, {"a.b", false}, {"Descri\xE7\xE3o", false}};
    for (const auto& c : cases) {
        TComponent free(nullptr);
        if (c.valid)
            EXPECT_NO_THROW(free.SetName(c.name)) << c.name;
        else
            EXPECT_THROW(free.SetName(c.name), EComponentError) << c.name;
    }
}

TEST(Components, InsertAndRemoveMoveOwnership)
{
    TComponent first(nullptr), second(nullptr);
    auto* c = new TTracked(&first, "C");
    // Inserting takes the component away from its earlier owner, so it is never freed twice.
    second.InsertComponent(c);
    EXPECT_EQ(c->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.ComponentCount(), 1);
    auto* clash = new TTracked(&first, "C");
    EXPECT_THROW(second.InsertComponent(clash), EComponentError);
    // A refused insertion must not detach the component, or nobody would free it.
    EXPECT_EQ(clash->Owner(), &first);
    second.RemoveComponent(c);
    EXPECT_EQ(c->Owner(), nullptr);
    // After RemoveComponent nobody owns it, so the test has to delete it.
    delete c;
}

TEST(Components, SiblingsHearOfAFreedComponent)
{
    TTestForm form;
    auto* band = new TBand(&form);
    auto* label = new TLabel(&form);
    // The form owns both; the band keeps just a raw pointer, which it must drop when the label
    // goes.
    band->ReadChild(label);
    ASSERT_EQ(band->labels.size(), 1u);
    delete label;
    EXPECT_TRUE(band->labels.empty());
}

TEST(Components, FreeNotificationReachesComponentsOfOtherOwners)
{
    TComponent a(nullptr), b(nullptr);
    auto* target = new TLabel(&a);
    auto* holder = new TLabel(&b);
    holder->focus = target;
    // The two labels have different owners, so the holder registers with the target to hear of its
    // deletion.
    target->FreeNotification(holder);
    delete target;
    EXPECT_EQ(holder->focus, nullptr);
}

TEST(Components, TagAndNameArePublishedButNameIsNotWritten)
{
    TComponent c(nullptr);
    const TPropertyList& props = c.Published();
    ASSERT_EQ(props.Count(), 2);
    EXPECT_EQ(props[0].Name(), "Name");
    EXPECT_EQ(props[1].Name(), "Tag");
    c.SetName("X");
    // Name stays unstored even when set, while Tag is stored once it leaves its default.
    EXPECT_FALSE(props[0].IsStored(c));
    EXPECT_FALSE(props[1].IsStored(c));
    c.SetTag(7);
    EXPECT_TRUE(props[1].IsStored(c));
}

TEST(PropertyTables, InheritedPropertiesComeFirstAndRedeclaringKeepsThePlace)
{
    THTMLSettings html;
    std::vector<std::string> names;
    for (const auto& p : html.Published())
        names.push_back(p->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Author", "Creator", "ExportImages", "JPEGQuality", "PrevLinkText",
                         "SingleFile"}));

    TPropertyList list;
    TPublisher<THTMLSettings> p(list);
    p.Bool("SingleFile", &THTMLSettings::singleFile);
    p.Int("JPEGQuality", &THTMLSettings::jpegQuality).Default(50);
    // The name matches the first entry without regard to case, so it replaces that entry at index
    // 0 and the count stays at two.
    p.Bool("singlefile", &THTMLSettings::singleFile).Default(true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Name(), "singlefile");
    // The redeclared default True decides.
    EXPECT_TRUE(list[0].IsStored(html));
    html.singleFile = true;
    EXPECT_FALSE(list[0].IsStored(html));
}

TEST(PropertyTables, DottedPathsReachOwnedObjects)
{
    TFilters filters(nullptr);
    TPersistent* target = nullptr;
    const TPropInfo* info = FindPropertyPath(&filters, "HTML.JPEGQuality", &target);
    ASSERT_NE(info, nullptr);
    // The target is the object that holds the last name of the path, not the one the search
    // started from.
    EXPECT_EQ(target, &Shared().html);
    EXPECT_EQ(FindPropertyPath(&filters, "HTML.Nothing", &target), nullptr);
    // A text property is no object, so the path cannot go through it.
    EXPECT_EQ(FindPropertyPath(&filters, "About.Length", &target), nullptr);
}

TEST(PropertyTables, ValuesOutsideTheTypeAreRefused)
{
    ResetShared();
    TFilters filters(nullptr);
    // JPEGQuality is one unsigned byte: 0 and 255 go in unchanged, 256 and -1 do not.
    struct Case { const char* value; bool ok; int expected; };
    const Case cases[] = {{"0", true, 0}, {"255", true, 255}, {"256", false, 0}, {"-1", false, 0}};
    for (const auto& c : cases) {
        // 100 differs from the values tried, so 256 wrapped round to 0, or -1 to 255, would be
        // noticed.
        Shared().html.jpegQuality = 100;
        if (c.ok) {
            SetPropertyText(&filters, "HTML.JPEGQuality", c.value);
            EXPECT_EQ(Shared().html.jpegQuality, c.expected) << c.value;
        } else {
            EXPECT_THROW(SetPropertyText(&filters, "HTML.JPEGQuality", c.value), EParserError) << c.value;
            EXPECT_EQ(Shared().html.jpegQuality, 100) << c.value;
        }
    }
    ResetShared();
}

TEST(ClassRegistry, CreatesRegisteredClassesByNameIgnoringCase)
{
    RegisterComponentClass<TLabel>("TRlLabel");
    TComponent owner(nullptr);
    TComponentFactory f = FindClass("trllabel");
    ASSERT_TRUE(f);
    // The factory passes the owner on, so the new component is freed together with it.
    TComponent* c = f(&owner);
    EXPECT_EQ(c->ClassName(), "TRlLabel");
    EXPECT_EQ(c->Owner(), &owner);
    EXPECT_FALSE(FindClass("TRlNever"));
    RegisterComponentClass<TBand>("TTemporary");
    UnregisterClass("TTemporary");
    EXPECT_FALSE(FindClass("TTemporary"));
}

TEST(Collections, AssignCopiesItemsAndRefusesOtherClasses)
{
    TCollection a(TCollection::FactoryOf<TPanelItem>()), b(TCollection::FactoryOf<TPanelItem>());
    a.Add();
    static_cast<TPanelItem*>(a.Add())->width = 440;
    EXPECT_EQ(a.Items(1)->Index(), 1);
    EXPECT_EQ(a.Items(1)->Collection(), &a);
    // An item that cannot copy itself fails the whole assignment, and b ends up without items.
    EXPECT_THROW(b.Assign(&a), EConvertError); // TPanelItem has no Assign of its own
    EXPECT_EQ(b.Count(), 0);
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
    EXPECT_THROW(a.Items(5), EListError);
    a.Delete(0);
    EXPECT_EQ(a.Count(), 1);
    // Width 440 shows that the second item moved to index 0; a fresh item would have 50.
    EXPECT_EQ(static_cast<TPanelItem*>(a.Items(0))->width, 440);
}
