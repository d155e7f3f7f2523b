#pragma once
// The small data-set interface the report engine reads: a cursor over records whose
// fields are found by name. Field text is the report's single-byte text; a picture
// field gives the bytes of an image file (BMP, JPEG, ...).
#include "base/ansistring.h"
#include "base/component.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Names the bytes a picture field holds: equal ids stand for equal bytes, so what was made
// from them once can serve again without reading them.
struct TRlBytesId {
    std::uint64_t Source = 0;   // the store as opened
    std::uint64_t Version = 0;  // its state when the records were read
    std::int64_t Changes = 0;   // and the rows changed since through its own connection
    std::uintptr_t Table = 0;
    std::int64_t Record = 0;
    int Field = 0;
    bool operator==(const TRlBytesId&) const = default;
};

// The picture field of records after the current one, for reading it beside the
// generation: their ids, and a reader of their bytes in the same order that may run on any
// thread, sharing nothing with the data set. It reads until about `maxBytes` are read;
// what it did not read is nullopt and is asked of the data set as usual.
struct TRlBytesAhead {
    std::vector<TRlBytesId> Ids;
    std::function<std::vector<std::optional<std::string>>(std::size_t maxBytes)> Read;
};

class IRlDataSet {
public:
    virtual ~IRlDataSet() = default;

    virtual void First() = 0;
    virtual void Next() = 0;
    // Past the last record (also true for an empty data set after First).
    virtual bool Eof() const = 0;
    // Whether the data set can be read at all; an inactive one prints as empty.
    virtual bool Active() const { return true; }

    virtual bool HasField(const AnsiString& name) const = 0;
    // The current record's value as text; empty for a null value or an unknown field.
    virtual AnsiString FieldText(const AnsiString& name) const = 0;
    // The current record's picture field as image-file bytes; empty when none.
    virtual std::string FieldBytes(const AnsiString& name) const = 0;
    // The id of those bytes, or none when the data set cannot tell that they are the
    // same as before (then they are read each time).
    virtual std::optional<TRlBytesId> FieldBytesId(const AnsiString&) const { return std::nullopt; }
    // The records `from` to `from + count - 1` after the current one (1 is the next), fewer
    // at the end; none when the data set cannot read them apart.
    virtual std::optional<TRlBytesAhead> FieldBytesAhead(const AnsiString&, int /*from*/, int /*count*/) const
    {
        return std::nullopt;
    }
};

// An in-memory data set: named fields, records appended in order. Field names compare
// ignoring case.
class TRlMemoryDataSet : public TComponent, public IRlDataSet {
public:
    explicit TRlMemoryDataSet(TComponent* owner = nullptr) : TComponent(owner) {}
    explicit TRlMemoryDataSet(std::vector<AnsiString> fieldNames, TComponent* owner = nullptr);

    AnsiString ClassName() const override { return "TRlMemoryDataSet"; }

    void AddField(const AnsiString& name);
    int FieldCount() const { return int(fields_.size()); }
    // One value per field, in field order; missing values are empty.
    void AppendRecord(std::vector<std::string> values);
    // Sets a value of the last appended record.
    void SetValue(const AnsiString& field, std::string value);
    int RecordCount() const { return int(records_.size()); }
    int RecNo() const { return cursor_ + 1; }
    void SetActive(bool active) { active_ = active; }
    void Clear() { records_.clear(); cursor_ = 0; }

    void First() override { cursor_ = 0; }
    void Next() override
    {
        if (cursor_ < int(records_.size()))
            ++cursor_;
    }
    bool Eof() const override { return cursor_ >= int(records_.size()); }
    bool Active() const override { return active_; }
    bool HasField(const AnsiString& name) const override { return IndexOf(name) >= 0; }
    AnsiString FieldText(const AnsiString& name) const override;
    std::string FieldBytes(const AnsiString& name) const override;

private:
    int IndexOf(const AnsiString& name) const;
    const std::string* Value(const AnsiString& name) const;

    std::vector<AnsiString> fields_;
    std::vector<std::vector<std::string>> records_;
    int cursor_ = 0;
    bool active_ = true;
};
