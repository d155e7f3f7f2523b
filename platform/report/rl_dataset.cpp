/*
 * Holds records as rows of strings, with one cursor for reading. Adding fields and appending
 * records both keep each row exactly as long as the field list, so a field's index is valid in any
 * row. Reads go through Value, which joins cursor and field index.
 */
#include "report/rl_dataset.h"

#include "base/errors.h"

TRlMemoryDataSet::TRlMemoryDataSet(std::vector<AnsiString> fieldNames, TComponent* owner)
    : TComponent(owner)
{
    for (auto& name : fieldNames)
        AddField(name);
}

void TRlMemoryDataSet::AddField(const AnsiString& name)
{
    if (IndexOf(name) >= 0)
        throw EInvalidOperation("Duplicate field name '" + name + "'");
    fields_.push_back(name);
    // Existing records gain an empty value, or Value would index past their end.
    for (auto& record : records_)
        record.resize(fields_.size());
}

void TRlMemoryDataSet::AppendRecord(std::vector<std::string> values)
{
    if (values.size() > fields_.size())
        throw EInvalidOperation("More values than fields");
    // With three fields, two values get an empty third.
    values.resize(fields_.size());
    records_.push_back(std::move(values));
}

void TRlMemoryDataSet::SetValue(const AnsiString& field, std::string value)
{
    const int index = IndexOf(field);
    if (index < 0)
        throw EInvalidOperation("Field '" + field + "' not found");
    if (records_.empty())
        throw EInvalidOperation("No record to set");
    // Writes to the last record, wherever the cursor stands.
    records_.back()[std::size_t(index)] = std::move(value);
}

int TRlMemoryDataSet::IndexOf(const AnsiString& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (AnsiSameText(fields_[i], name))
            return int(i);
    return -1;
}

const std::string* TRlMemoryDataSet::Value(const AnsiString& name) const
{
    // Null covers inactive, past the end and unknown field alike. Otherwise the pointer reaches
    // into the row, so callers copy the string before records change.
    if (!active_ || Eof())
        return nullptr;
    const int index = IndexOf(name);
    if (index < 0)
        return nullptr;
    return &records_[std::size_t(cursor_)][std::size_t(index)];
}

AnsiString TRlMemoryDataSet::FieldText(const AnsiString& name) const
{
    const std::string* v = Value(name);
    return v ? *v : AnsiString();
}

std::string TRlMemoryDataSet::FieldBytes(const AnsiString& name) const
{
    const std::string* v = Value(name);
    return v ? *v : std::string();
}
