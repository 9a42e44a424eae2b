// Filling an sqlca: see sqlca_fill.h.
#include "interface/sqlca_fill.h"

#include <cstring>

#include "interface/code_table.h"

namespace vantor {

namespace {

// In UTF-8, the bytes after a character's first have 10 as their top two bits.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

struct sqlca cleanSqlca() {
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    std::memcpy(ca.sqlcaid, "SQLCA   ", 8);
    ca.sqlcabc = int32_t(sizeof ca);
    std::memcpy(ca.sqlerrp, sqlcaProduct, sizeof ca.sqlerrp);
    std::memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
    std::memcpy(ca.sqlstate, "00000", 5);
    return ca;
}

std::size_t cutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[length] is the first byte left out, in range since the text is longer than the limit.
    // With limit 70 and a two-byte character at 69 and 70, the cut moves back to 69.
    std::size_t length = limit;
    while (length > 0 && continuationByte(text[length])) --length;
    return length;
}

void putMessage(struct sqlca& ca, std::string_view message) {
    const std::size_t length = cutAtCharacter(message, sizeof ca.sqlerrmc);
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (length > 0) std::memcpy(ca.sqlerrmc, message.data(), length);
    ca.sqlerrml = int16_t(length);
}

void putFailure(struct sqlca& ca, const Failure& failure) {
    // Clearing comes first: it would wipe the code and message set below.
    ca = cleanSqlca();
    ca.sqlcode = failure.sqlcode;
    putMessage(ca, failure.message);
    const bool ownState = failure.sqlstate.size() == 5;
    std::memcpy(ca.sqlstate, ownState ? failure.sqlstate.data() : sqlstateFor(failure.sqlcode), 5);
}

}  // namespace vantor
