// The RTF reader on any bytes: it never fails, it keeps what it could read.
#include "richtext/rtf_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)LooksLikeRtf(text);
    const TRichTextDocument doc = ReadRtf(text, TRichCharFormat(), paCenter);
    // The document's length is what its text holds; the editor relies on it.
    if (doc.TextLength() != int(doc.Text().size()))
        std::abort();
    return 0;
}
