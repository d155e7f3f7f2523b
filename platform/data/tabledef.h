#pragma once
// What a data set knows about its table: the field names (also the column names), their
// kinds and rules. Names come from these constants only, never from outside input, so
// they may be placed in SQL text; values always go in as bound parameters.
#include <string>
#include <vector>

enum class TFieldType {
    ftString,    // UTF-8 text
    ftInteger,   // 64-bit integer
    ftDecimal,   // exact decimal, stored as its text ("0.10")
    ftBoolText,  // the text "True" or "False"
    ftPicture,   // image-file bytes (BMP or JPEG) and a format column beside them
};

struct TFieldDef {
    const char* Name;
    const char* Label;  // the window's label, UTF-8; used in messages
    TFieldType Type = TFieldType::ftString;
    bool Required = false;  // blank is refused
    bool Unique = false;    // a second record with the same value is refused
    bool Trimmed = false;   // leading and trailing blanks are dropped on entry
    const char* Default = nullptr;  // a new record's value
};

struct TTableDef {
    const char* Name;
    const char* Key = "id";  // INTEGER PRIMARY KEY
    std::vector<TFieldDef> Fields;
    const char* DefaultOrder = nullptr;  // field to order by, or the key
    bool SingleRow = false;  // exactly one record: no insert, no delete

    // The column beside a picture field that holds its format ("BMP" or "JPEG").
    static std::string FormatColumn(const TFieldDef& f) { return std::string(f.Name) + "Formato"; }
    const TFieldDef* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;  // ignoring case; -1 when absent
};
