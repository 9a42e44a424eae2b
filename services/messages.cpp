// Messages: see messages.h.
#include "services/messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/sqlcodes.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// Fills an sqlca from an outcome and turns an sqlca back into readable text. setSuccess and
// setFailure both go through fill, which stores the code, the state and as much of the message as
// fits; setFailure also keeps the whole failure in the caller's LastFailure. formatMessage
// compares the two: while they agree it shows the full kept message, otherwise it builds one from
// codeTable and the tokens in the sqlca. Buffer room is counted in bytes and line width in
// characters, and both kinds of cut respect UTF-8 character boundaries.
struct CodeInfo {
    int32_t sqlcode;
    const char* sqlstate;
    const char* description;
};

// One row per kind of outcome; docs/errors.md lists the same rows.
constexpr CodeInfo codeTable[] = {
    {codes::ok, "00000", "The call completed successfully."},
    {codes::notFound, "02000", "No row was found."},
    {codes::descriptorTooSmall, "01005", "The SQLDA has fewer entries than the result has columns."},
    {codes::unsupportedStatement, "42612", "The statement is not supported."},
    {codes::statementTooLong, "54001", "The statement is too long or has too many host variables."},
    {codes::syntaxError, "42601", "The statement has a syntax error."},
    {codes::invalidDatetime, "22007", "A date or time host variable holds no valid value."},
    {codes::unknownTable, "42P01", "The statement names a table that does not exist."},
    {codes::unknownColumn, "42703", "The statement names a column that does not exist."},
    {codes::typeMismatch, "42804", "A host variable's type cannot hold the value's type."},
    {codes::valueOutOfRange, "22003", "A value does not fit its host variable."},
    {codes::nullWithoutIndicator, "22002", "A null value arrived for a host variable without an indicator."},
    {codes::undeclaredHostVariable, "42618", "A host variable is not declared."},
    {codes::hostVariableConflict, "42710", "A host variable is declared twice with different types."},
    {codes::intoCountMismatch, "07001", "The number of INTO host variables differs from the number of columns."},
    {codes::cursorState, "24501", "The cursor is not declared, declared twice, or not in the right state."},
    {codes::statementNotPrepared, "26501", "The statement name is not prepared."},
    {codes::notAQuery, "07005", "The statement returns no rows."},
    {codes::routineNotFound, "42884", "The database has no procedure of that name and number of arguments."},
    {codes::scrollNotDeclared, "42872", "The FETCH moves a cursor that is not declared SCROLL."},
    {codes::cursorNotPositioned, "24504", "The cursor is not positioned on a row."},
    {codes::cursorNotUpdatable, "42828", "The cursor cannot change that table or column."},
    {codes::connectionState, "25001", "Another database cannot be connected while work is not committed."},
    {codes::connectionNameInUse, "08002", "The connection name is in use for another database."},
    {codes::unknownConnection, "08003", "No connection has that name."},
    {codes::constraintViolation, "23505", "A constraint refuses the change."},
    {codes::invalidCall, "07002", "The run-time call cannot be made (descriptor, section or type)."},
    {codes::packageMissing, "51002", "The database holds no package for the program."},
    {codes::moreThanOneRow, "21000", "The query gives more than one row."},
    {codes::invalidDescriptorAddress, "51004", "An SQLDA or one of its entries holds a null address."},
    {codes::packageOutOfDate, "51003", "The package belongs to another precompilation of the program."},
    {codes::otherDatabaseError, "58004", "The database reports an error."},
    {codes::notConnected, "08003", "There is no connection or precompilation to work in."},
    {codes::databaseNotFound, "08001", "The database alias names no database."},
    {codes::databaseInUse, "55039", "Another connection holds the database."},
    {codes::connectionLost, "08006", "The connection to the database was lost."},
    {codes::invalidCallArgument, "22023", "A call got an argument it cannot use."},
    {codes::fileError, "58030", "A file cannot be read or written."},
};

// Searches by sqlcode, since an sqlstate does not identify a row: 08003 stands in two of them.
// Returns null for a code without a row, and the callers then supply a general answer.
const CodeInfo* findCode(int32_t sqlcode) {
    for (const CodeInfo& info : codeTable)
        if (info.sqlcode == sqlcode) return &info;
    return nullptr;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx. Counting the other bytes therefore counts
// characters.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characters(std::string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

// The byte length of the first `count` characters of `text`.
std::size_t prefixBytes(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
        // Stops at the lead byte of the character after the last wanted one, so the trailing bytes
        // of the last wanted character are included. With "éa" and a count of 1, byte 2 ends the
        // loop and 2 is returned.
        if (!continuationByte(text[bytes]) && seen++ == count) break;
    }
    return bytes;
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::size_t cutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[length] is the first byte that would be dropped. If it continues a character, the cut
    // moves back to that character's lead byte: "aé" is 3 bytes, and a limit of 2 gives 1.
    std::size_t length = limit;
    while (length > 0 && continuationByte(text[length])) --length;
    return length;
}

// Greedy breaking at white space; a word longer than a line is cut.
std::string breakLines(std::string_view text, std::size_t width) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // strchr also finds the terminating NUL of its list, so the extra test of text[i] keeps a NUL
    // byte in the text from counting as white space.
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
        // The 1 is the blank that would join the word to the line. With a width of 10, a line of 8
        // characters cannot take a word of 2, since 8 + 1 + 2 is 11. A width of 0 turns breaking
        // off.
        if (width > 0 && lineLength > 0 && lineLength + 1 + length > width) {
            result += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            result += ' ';
            ++lineLength;
        }
        // A word longer than the width has already been moved to a fresh line, so lineLength is 0
        // here. A word of 25 characters at width 10 becomes pieces of 10, 10 and 5; the last piece
        // stays open for the next word.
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
    // Widened to 64 bits first, because the smallest int32_t has no positive counterpart in 32
    // bits. Codes are padded to four digits: -204 gives SQL0204N, 100 gives SQL0100W and 0 gives
    // SQL0000I.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(sqlcode)));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "SQL" + digits + (sqlcode < 0 ? "N" : sqlcode > 0 ? "W" : "I");
}

std::string_view messageTokens(const sqlca& ca) {
    // The sqlca comes from the caller, so its length field is held to the array's bounds before it
    // is used; a negative length reads as no tokens.
    std::size_t length = std::size_t(std::clamp<int>(ca.sqlerrml, 0, int(sizeof ca.sqlerrmc)));
    std::string_view tokens(ca.sqlerrmc, length);
    std::size_t nul = tokens.find('\0');
    return nul == std::string_view::npos ? tokens : tokens.substr(0, nul);
}

void fill(sqlca& ca, int32_t sqlcode, std::string_view sqlstate, std::string_view message) {
    // Clears what an earlier call left, so fields not set below are zero. The character fields are
    // fixed in width and carry no terminating NUL.
    std::memset(&ca, 0, sizeof ca);
    std::memcpy(ca.sqlcaid, "SQLCA   ", 8);
    ca.sqlcabc = int32_t(sizeof ca);
    ca.sqlcode = sqlcode;
    // Cut at a character boundary, so sqlerrmc never ends in half a
    // UTF-8 sequence.
    std::size_t length = cutAt(message, sizeof ca.sqlerrmc);
    if (length > 0) std::memcpy(ca.sqlerrmc, message.data(), length);
    ca.sqlerrml = int16_t(length);
    std::memcpy(ca.sqlerrp, "VANTOR01", 8);
    std::memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
    // Brings the state to exactly five characters, cutting a longer one and filling a shorter one
    // with '0', so the copy below has five bytes to read.
    std::string state(sqlstate.substr(0, 5));
    state.resize(5, '0');
    std::memcpy(ca.sqlstate, state.data(), 5);
}

}  // namespace

std::string sqlstateFor(int32_t sqlcode) {
    const CodeInfo* info = findCode(sqlcode);
    return info ? info->sqlstate : "58004";
}

const char* codeDescription(int32_t sqlcode) {
    const CodeInfo* info = findCode(sqlcode);
    if (info) return info->description;
    return sqlcode < 0 ? "An error occurred." : "A warning occurred.";
}

void setSuccess(sqlca& ca) { fill(ca, codes::ok, "00000", {}); }

// The sqlca may get a shortened message, while `last` keeps the complete one for formatMessage. An
// empty sqlstate is looked up from the code for the sqlca.
void setFailure(sqlca& ca, const Failure& failure, LastFailure& last) {
    fill(ca, failure.sqlcode, failure.sqlstate.empty() ? sqlstateFor(failure.sqlcode) : failure.sqlstate,
         failure.message);
    last.set = true;
    last.failure = failure;
}

int formatMessage(char* buffer, int bufferSize, int lineWidth, const sqlca& ca, const LastFailure& last) {
    if (buffer == nullptr || bufferSize <= 0) return -1;
    std::string body;
    std::string state;
    std::string_view tokens = messageTokens(ca);
    // The kept failure applies only if the code agrees and the sqlca's text is a prefix of the
    // kept message; a prefix is enough because fill may have cut it. Empty tokens are a prefix of
    // any message, so then the code alone decides.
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
        // An sqlca filled elsewhere may hold blanks or NULs as its state; then the state is
        // derived from the code.
        bool printable = std::all_of(state.begin(), state.end(), [](char c) { return c > ' ' && c < 127; });
        if (!printable) state = sqlstateFor(ca.sqlcode);
    }
    std::string text = codeName(ca.sqlcode) + " " + body + " SQLSTATE=" + state;
    std::string lines = breakLines(text, lineWidth > 0 ? std::size_t(lineWidth) : 0);
    // One byte is set aside for the NUL, which the returned length does not count.
    std::size_t room = std::size_t(bufferSize) - 1;
    std::size_t length = cutAt(lines, room);
    std::memcpy(buffer, lines.data(), length);
    buffer[length] = '\0';
    return int(length);
}

}  // namespace vantor::services
