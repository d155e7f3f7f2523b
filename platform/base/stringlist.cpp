/*
 * Keeps each string and its object pointer together in one vector, so inserting or deleting an
 * entry shifts both. Access to an existing entry by index goes through one bounds check that
 * raises EListError, while searches walk up from entry 0 and answer -1 when nothing matches. Text
 * and SetText turn the list into lines and back, so an entry that itself holds a line break
 * returns as several.
 */
#include "stringlist.h"

void TStringList::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TStringList*>(source);
    if (!other)
        AssignError(source);
    items_ = other->items_;
}

void TStringList::Check(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError("List index out of bounds (" + IntToStr(i) + ")");
}

const AnsiString& TStringList::Strings(int i) const
{
    Check(i);
    return items_[size_t(i)].text;
}

void TStringList::Put(int i, const AnsiString& s)
{
    Check(i);
    items_[size_t(i)].text = s;
}

TObject* TStringList::Objects(int i) const
{
    Check(i);
    return items_[size_t(i)].object;
}

void TStringList::PutObject(int i, TObject* obj)
{
    Check(i);
    items_[size_t(i)].object = obj;
}

int TStringList::AddObject(const AnsiString& s, TObject* obj)
{
    items_.push_back({s, obj});
    return Count() - 1;
}

void TStringList::Insert(int i, const AnsiString& s)
{
    // An index equal to Count() is accepted and appends, which is why Check, refusing it, is not
    // used.
    if (i < 0 || i > Count())
        throw EListError("List index out of bounds (" + IntToStr(i) + ")");
    items_.insert(items_.begin() + i, Item{s, nullptr});
}

void TStringList::Delete(int i)
{
    Check(i);
    items_.erase(items_.begin() + i);
}

int TStringList::IndexOf(const AnsiString& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[size_t(i)].text, s))
            return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* obj) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)].object == obj)
            return i;
    return -1;
}

AnsiString TStringList::Text() const
{
    AnsiString out;
    for (const auto& it : items_) {
        out += it.text;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const AnsiString& text)
{
    items_.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            items_.push_back({text.substr(start, i - start), nullptr});
            // Steps over the LF of a CR LF pair, which would otherwise add an empty entry. Two LFs
            // in a row do give one.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        items_.push_back({text.substr(start), nullptr});
}
