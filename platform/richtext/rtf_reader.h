#pragma once
// Reads RTF into a rich-text document: the font and colour tables, bold, italic,
// underline, strike-out, font size, colour and font of characters, paragraph breaks and
// alignment, escapes, \'hh bytes and \u characters. Everything else is skipped. Damaged
// input (unbalanced braces, a cut-off file, stray bytes) never fails: what could be read
// is kept.
#include "richtext/document.h"

#include <string_view>

// True when the text starts as an RTF document does ("{\rtf").
bool LooksLikeRtf(std::string_view text);

// Characters outside any \f, \fs, \cf take `defaults`; paragraphs before any \q.. word
// take `alignment`.
TRichTextDocument ReadRtf(std::string_view rtf, const TRichCharFormat& defaults,
                          TParaAlignment alignment = paLeftJustify);
