#pragma once
// The class library's unsorted string list: strings with an object each, searched
// case-insensitively from the first entry. The list never owns its objects.
#include "persistent.h"

#include <vector>

class TStringList : public TPersistent {
public:
    AnsiString ClassName() const override { return "TStringList"; }
    void Assign(const TPersistent* source) override;

    int Count() const { return int(items_.size()); }
    const AnsiString& Strings(int i) const;
    const AnsiString& operator[](int i) const { return Strings(i); }
    void Put(int i, const AnsiString& s);
    TObject* Objects(int i) const;
    void PutObject(int i, TObject* obj);

    int Add(const AnsiString& s) { return AddObject(s, nullptr); }
    int AddObject(const AnsiString& s, TObject* obj);
    void Insert(int i, const AnsiString& s);
    void Delete(int i);
    void Clear() { items_.clear(); }

    // First entry equal to s ignoring case, or -1.
    int IndexOf(const AnsiString& s) const;
    int IndexOfObject(const TObject* obj) const;

    // Every entry followed by CR LF.
    AnsiString Text() const;
    // Splits on CR LF, LF or CR; a final line end adds no empty entry.
    void SetText(const AnsiString& text);

private:
    void Check(int i) const;
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
    };
    std::vector<Item> items_;
};
