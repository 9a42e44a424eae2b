// Marker numbering and the first-word test for dynamic statements.
#include "runtime/dynamic_text.h"

#include <cctype>

namespace vantor::runtime {

std::string markersNumbered(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    int next = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A doubled quote needs no case of its own: 'it''s ?' is copied as two quoted runs side by
        // side, and the marker inside stays as it is.
        if (c == '\'' || c == '"') {
            // Quoted text runs to the matching quote; a doubled quote stays inside.
            const size_t end = text.find(c, i + 1);
            // A quote that is never closed takes the rest of the text with it.
            const size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, stop - i));
            // One short of `stop`, since the loop's own increment follows.
            i = stop - 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t end = text.find('\n', i);
            // The newline is left for the next round, which copies it as an ordinary character.
            const size_t stop = end == std::string_view::npos ? text.size() : end;
            out.append(text.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '?') {
            out += '$';
            // Numbers follow the order of appearance: "A = ? AND B = ?" becomes "A = $1 AND B =
            // $2".
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

bool changesData(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // The word ends at the first character that is not a letter, and its case is ignored; a text
    // that starts with anything else gives an empty word and so false.
    std::string word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        word += char(std::toupper(static_cast<unsigned char>(text[i++])));
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "MERGE" || word == "REPLACE";
}

}  // namespace vantor::runtime
