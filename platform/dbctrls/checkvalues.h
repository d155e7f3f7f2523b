#pragma once
// How a data-aware check box reads and writes its field: the text that means checked
// (ValueChecked) and the one it writes when cleared (ValueUnchecked). No widgets here.
#include <string>

class TDataSet;

struct TDBCheckValues {
    std::string Checked = "True";
    std::string Unchecked = "False";

    // The field's text equals ValueChecked, ignoring case; anything else, null
    // included, shows as cleared.
    bool IsChecked(const std::string& text) const;
    const std::string& ValueFor(bool checked) const { return checked ? Checked : Unchecked; }
};

// Makes record `recNo` (from 1) current, turns its field over and posts at once, so the
// choice is in the file before this returns; gives the new state. A post that fails is
// cancelled, leaving the record as stored, and its error propagates.
bool ToggleAndPost(TDataSet& dataSet, int recNo, const std::string& fieldName,
                   const TDBCheckValues& values);
