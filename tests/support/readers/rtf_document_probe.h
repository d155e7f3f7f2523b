/*
 * Scans the document once, character by character, with a running group depth on which the other
 * decisions rest. Two marks hold the depth at which a skipped group or a picture opened, and each
 * is cleared when that group closes. A control word or "\*" opens such a group only if it comes
 * first after the brace. A structural error ends the reading with balanced still false, keeping
 * the text and pictures found so far.
 */
#pragma once
// Reads an RTF document apart from the writer and from the rich-text control: checks
// that the document is one balanced group and recovers its text (paragraph and page
// breaks as new lines) and the bytes of its pictures. Destinations (tables, information
// group, "\*" groups, pictures) hold no text.
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace exporttest {

struct TRtfReading {
    bool balanced = false;
    std::string error;
    std::string text;
    std::vector<std::string> pictures;  // decoded hex data of every \pict
};

inline TRtfReading ReadRtf(const std::string& doc)
{
    static const std::set<std::string> kDestinations = {
        "fonttbl", "colortbl", "info", "stylesheet", "pict", "header", "footer"};
    TRtfReading r;
    if (doc.empty() || doc[0] != '{') {
        r.error = "does not start with a group";
        return r;
    }
    int depth = 0;
    int skipBelow = 0;     // > 0: skipping until the depth drops below this
    int pictDepth = 0;     // > 0: inside a picture group opened at this depth
    bool groupStart = false;
    std::string hex;
    size_t i = 0;
    auto skipping = [&] { return skipBelow > 0 && depth >= skipBelow; };
    for (; i < doc.size(); ++i) {
        const char c = doc[i];
        if (c == '{') {
            ++depth;
            groupStart = true;
            continue;
        }
        if (c == '}') {
            if (pictDepth > 0 && depth == pictDepth) {
                std::string bytes;
                // Digits are taken in pairs and an odd last one is dropped: "ffd8f" gives the two
                // bytes ff and d8.
                for (size_t k = 0; k + 1 < hex.size(); k += 2)
                    bytes += char(std::stoi(hex.substr(k, 2), nullptr, 16));
                r.pictures.push_back(bytes);
                hex.clear();
                pictDepth = 0;
            }
            --depth;
            if (depth < 0) {
                r.error = "a closing brace without its group";
                return r;
            }
            // In {\rtf1{\fonttbl ...}text} the table sets skipBelow to 2; its closing brace brings
            // depth to 1, so the text after it counts again.
            if (skipBelow > 0 && depth < skipBelow)
                skipBelow = 0;
            groupStart = false;
            // Leaves i on the outermost closing brace, from which the check for trailing text goes
            // on.
            if (depth == 0)
                break;
            continue;
        }
        // Raw line ends are layout, not text. They leave groupStart as it is, so a destination
        // word may stand on the line after its brace.
        if (c == '\r' || c == '\n')
            continue;
        if (c == '\\') {
            if (i + 1 >= doc.size()) {
                r.error = "a backslash at the end";
                return r;
            }
            const char n = doc[i + 1];
            if (std::isalpha(static_cast<unsigned char>(n))) {
                size_t j = i + 1;
                while (j < doc.size() && std::isalpha(static_cast<unsigned char>(doc[j])))
                    ++j;
                const std::string word = doc.substr(i + 1, j - i - 1);
                if (j < doc.size() && (doc[j] == '-' || std::isdigit(static_cast<unsigned char>(doc[j])))) {
                    ++j;
                    while (j < doc.size() && std::isdigit(static_cast<unsigned char>(doc[j])))
                        ++j;
                }
                // A single space after a control word is its delimiter; a second one would be
                // text.
                if (j < doc.size() && doc[j] == ' ')
                    ++j;
                // The loop's own ++i then lands on the first character after the word.
                i = j - 1;
                // This does not ask skipping(), so a picture nested inside a skipped "\*" group is
                // still collected.
                if (groupStart && word == "pict" && pictDepth == 0)
                    pictDepth = depth;
                if (groupStart && kDestinations.count(word) && !skipping())
                    skipBelow = depth;
                groupStart = false;
                if (!skipping() && (word == "par" || word == "page"))
                    r.text += '\n';
                continue;
            }
            ++i;
            if (n == '*' && groupStart && !skipping())
                skipBelow = depth;
            else if ((n == '\\' || n == '{' || n == '}') && !skipping())
                r.text += n;
            groupStart = false;
            continue;
        }
        groupStart = false;
        // The digits of words such as \picw100 do not reach hex, because the control-word branch
        // has already consumed them.
        if (pictDepth > 0 && depth >= pictDepth) {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += c;
            continue;
        }
        if (!skipping())
            r.text += c;
    }
    if (depth != 0) {
        r.error = "groups left open: " + std::to_string(depth);
        return r;
    }
    for (++i; i < doc.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(doc[i]))) {
            r.error = "text after the document's group";
            return r;
        }
    r.balanced = true;
    return r;
}

}  // namespace exporttest
