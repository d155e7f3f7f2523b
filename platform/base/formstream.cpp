#include "formstream.h"

// Reader and writer follow; until then every entry point refuses plainly.
void ReadForm(TComponent*, std::string_view) { throw EParserError("Form reading is not available yet"); }
void ReadFormStream(TComponent*, TStream&) { throw EParserError("Form reading is not available yet"); }
void ReadFormFile(TComponent*, const AnsiString&) { throw EParserError("Form reading is not available yet"); }
std::string WriteForm(const TComponent*) { throw EParserError("Form writing is not available yet"); }
void WriteFormStream(const TComponent*, TStream&) { throw EParserError("Form writing is not available yet"); }
void WriteFormFile(const TComponent*, const AnsiString&) { throw EParserError("Form writing is not available yet"); }
void SetPropertyText(TPersistent*, std::string_view, std::string_view, TComponent*) { throw EParserError("not available yet"); }
std::string GetPropertyText(const TPersistent*, std::string_view) { throw EParserError("not available yet"); }
