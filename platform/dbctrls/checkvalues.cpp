/*
 * Reads a check box's state from its field's text and stores a toggled state as one complete edit.
 */
#include "dbctrls/checkvalues.h"

#include "data/dataset.h"

#include <algorithm>
#include <cctype>

bool TDBCheckValues::IsChecked(const std::string& text) const
{
    // The lengths must match first, since std::equal reads as many characters from Checked as text
    // has.
    return text.size() == Checked.size() &&
           std::equal(text.begin(), text.end(), Checked.begin(), [](unsigned char a, unsigned char b) {
               return std::tolower(a) == std::tolower(b);
           });
}

bool ToggleAndPost(TDataSet& dataSet, int recNo, const std::string& fieldName,
                   const TDBCheckValues& values)
{
    dataSet.SetRecNo(recNo);
    TField& field = dataSet.FieldByName(fieldName);
    const bool checked = !values.IsChecked(field.AsString());
    // Edit stays outside the try block, so only an edit that has begun is cancelled.
    dataSet.Edit();
    try {
        field.SetAsString(values.ValueFor(checked));
        dataSet.Post();
    } catch (...) {
        dataSet.Cancel();
        throw;
    }
    return checked;
}
