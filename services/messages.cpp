// Messages: see messages.h.
#include "services/messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/code_table.h"
#include "interface/sqlca_fill.h"

namespace vantor::services {

namespace {

// Fills an sqlca with an outcome and renders any sqlca as readable, line-broken text. setFailure
// writes the sqlca and also keeps the whole failure in a LastFailure, which formatMessage later
// compares with the sqlca it is given; on a match the full message is shown, otherwise a text is
// put together from the code, the tokens and the state. Lengths and cuts count UTF-8 characters by
// skipping continuation bytes, so a line break never splits one.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characters(std::string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

// The byte length of the first `count` characters of `text`.
std::size_t prefixBytes(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
        // Stops at the lead byte of the character after the last one wanted: for a two-byte letter
        // followed by a, with count 1, the result is 2.
        if (!continuationByte(text[bytes]) && seen++ == count) break;
    }
    return bytes;
}

// Greedy breaking at white space; a word longer than a line is cut.
std::string breakLines(std::string_view text, std::size_t width) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // strchr also finds the NUL that ends its set, so text[i] is tested as well: a NUL byte counts
    // as part of a word.
    while (i < text.size()) {
        while (i < text.size() && std::strchr(" \t\n\r\v\f", text[i]) && text[i]) ++i;
        std::size_t start = i;
        while (i < text.size() && !(std::strchr(" \t\n\r\v\f", text[i]) && text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    std::string result;
    std::size_t lineLength = 0;
    for (std::string_view word : words) {
        std::size_t length = characters(word);
        // The 1 is the blank that would join the word to the line.
        if (width > 0 && lineLength > 0 && lineLength + 1 + length > width) {
            result += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            result += ' ';
            ++lineLength;
        }
        // A word longer than the width has already been moved to a fresh line, so lineLength is 0
        // here: with width 10, 25 characters come out as 10, 10 and 5.
        while (width > 0 && length > width) {
            std::size_t bytes = prefixBytes(word, width - lineLength);
            result.append(word.substr(0, bytes));
            result += '\n';
            word.remove_prefix(bytes);
            length = characters(word);
            lineLength = 0;
        }
        result.append(word);
        lineLength += length;
    }
    return result;
}

std::string codeName(int32_t sqlcode) {
    // Widened before the sign is dropped, because the smallest int32_t has no positive counterpart
    // of its own type.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(sqlcode)));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    // -204 gives SQL0204N, 100 gives SQL0100W and 0 gives SQL0000I.
    return "SQL" + digits + (sqlcode < 0 ? "N" : sqlcode > 0 ? "W" : "I");
}

std::string_view messageTokens(const sqlca& ca) {
    // sqlerrml comes from the caller's record, so it is held within the array before it serves as
    // a length.
    std::size_t length = std::size_t(std::clamp<int>(ca.sqlerrml, 0, int(sizeof ca.sqlerrmc)));
    std::string_view tokens(ca.sqlerrmc, length);
    std::size_t nul = tokens.find('\0');
    return nul == std::string_view::npos ? tokens : tokens.substr(0, nul);
}

}  // namespace

const char* codeDescription(int32_t sqlcode) {
    const CodeRow* row = findCode(sqlcode);
    if (row) return row->text;
    return sqlcode < 0 ? "An error occurred." : "A warning occurred.";
}

void setSuccess(sqlca& ca) { ca = cleanSqlca(); }

void setFailure(sqlca& ca, const Failure& failure, LastFailure& last) {
    putFailure(ca, failure);
    last.set = true;
    last.failure = failure;
}

int formatMessage(char* buffer, int bufferSize, int lineWidth, const sqlca& ca, const LastFailure& last) {
    if (buffer == nullptr || bufferSize <= 0) return -1;
    std::string body;
    std::string state;
    std::string_view tokens = messageTokens(ca);
    // The kept failure is used when the code agrees and the sqlca's tokens begin its message;
    // empty tokens agree with any message, leaving the code to decide alone.
    bool ours = last.set && last.failure.sqlcode == ca.sqlcode &&
                std::string_view(last.failure.message).substr(0, tokens.size()) == tokens;
    if (ours) {
        body = last.failure.message;
        // Messages are kept as phrases; the text shown is a sentence.
        if (!body.empty() && body[0] >= 'a' && body[0] <= 'z') body[0] = char(body[0] - 'a' + 'A');
        state = last.failure.sqlstate;
    } else {
        body = codeDescription(ca.sqlcode);
        if (!tokens.empty()) {
            std::string shown(tokens);
            // Several tokens are separated by 0xFF.
            std::replace(shown.begin(), shown.end(), '\xff', ',');
            body += " (" + shown + ")";
        }
        state = std::string(ca.sqlstate, sizeof ca.sqlstate);
        bool printable = std::all_of(state.begin(), state.end(), [](char c) { return c > ' ' && c < 127; });
        // A state with blanks, NULs or other unprintable bytes was never filled in, so one is
        // derived from the code.
        if (!printable) state = sqlstateFor(ca.sqlcode);
    }
    std::string text = codeName(ca.sqlcode) + " " + body + " SQLSTATE=" + state;
    std::string lines = breakLines(text, lineWidth > 0 ? std::size_t(lineWidth) : 0);
    // One byte is kept for the NUL; a buffer of one byte leaves room 0.
    std::size_t room = std::size_t(bufferSize) - 1;
    std::size_t length = cutAtCharacter(lines, room);
    std::memcpy(buffer, lines.data(), length);
    buffer[length] = '\0';
    return int(length);
}

}  // namespace vantor::services
