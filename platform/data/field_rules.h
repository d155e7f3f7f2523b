#pragma once
// Internal to the data library: how an entered text becomes a field's stored value, and
// the pieces of the messages about fields, shared by the fields and the data set.
#include "base/ansistring.h"
#include "data/tabledef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fieldrules {

inline AnsiString Msg(const std::string& utf8) { return Utf8ToAnsi(utf8); }

inline std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A field label at the end of a sentence: labels such as "Prof." bring their own point.
inline std::string EndingWith(const std::string& label) { return !label.empty() && label.back() == '.' ? label : label + "."; }

std::string TrimBlanks(const std::string& s);

std::optional<std::int64_t> ParseInteger(const std::string& text);

// The field's stored form of an entered text; EConvertError when it does not fit.
std::optional<std::string> Normalize(const TFieldDef& def, const std::string& entered);

} // namespace fieldrules
