// The declaration parser: recognises in one comment-stripped line of a
// declare section a simple declaration of one variable of a table type and
// registers it; the source pass declares it to the services.  Lines that do
// not fit are passed over without a message.
#include <cstdint>

#include "hostvars/hostvars.h"

namespace vantor::hostvars {

namespace {

const char* const whiteSpace = " \t\n\v\f\r";

// Replaces every occurrence of `from`, left to right and without overlap,
// also inside longer words.
void replaceAll(std::string& line, const std::string& from, const std::string& to) {
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
        line.replace(at, from.size(), to);
}

// The n-th word (from 1), or the empty text when the line has fewer.
std::string word(const std::string& line, int n) {
    std::size_t end = 0;
    for (int i = 1;; ++i) {
        std::size_t start = line.find_first_not_of(whiteSpace, end);
        if (start == std::string::npos) return {};
        end = line.find_first_of(whiteSpace, start);
        if (i == n) return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) return {};
    }
}

int wordCount(const std::string& line) {
    int count = 0;
    for (std::size_t at = line.find_first_not_of(whiteSpace); at != std::string::npos;
         at = line.find_first_not_of(whiteSpace, line.find_first_of(whiteSpace, at)))
        ++count;
    return count;
}

// The low 16 bits of the decimal number the text starts with: white space
// skipped, an optional sign, then digits; 0 without digits.  Kept modulo
// 2^16 while reading, so no number of digits can overflow.
uint16_t dimension(const std::string& text) {
    std::size_t at = text.find_first_not_of(whiteSpace);
    if (at == std::string::npos) return 0;
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = (value * 10 + uint32_t(text[at] - '0')) & 0xFFFF;
    return uint16_t(negative ? (0x10000 - value) & 0xFFFF : value);
}

}  // namespace

Variable* parseDeclaration(HostVariables& run, std::string line) {
    if (line.empty()) return nullptr;
    if (line.find("const") != std::string::npos) return nullptr;
    // A C++ long is 8 bytes here; "long int" becomes "int" below, whose row
    // says 4, and only half the variable would be written.
    bool writtenAsLong = line.find("long int") != std::string::npos;

    // The usual spellings of the supported types become the table's names.
    replaceAll(line, "unsigned", "");
    replaceAll(line, "signed", "");
    replaceAll(line, "short int", "short");
    replaceAll(line, "long int", "int");
    // A C++ float is 4 bytes while the table's row, shared with double, says
    // 8; a declaration written as float must not have 8 bytes written into it.
    bool writtenAsFloat = word(line, 1) == "float";
    replaceAll(line, "double", "float");
    // A type word alone, such as «unsigned x;» once rewritten, is an int.
    if (wordCount(line) == 1) line.insert(0, "int ");

    const Vtype* type = findVtype(run, word(line, 1));
    if (type == nullptr) return nullptr;
    Variable variable;
    setFromType(variable, *type);
    if (writtenAsFloat) variable.length = 4;
    if (writtenAsLong && type->name == "int") variable.length = 8;
    // A char without a dimension or "*" is one byte, not the row's 80; it
    // can hold only the empty string, but nothing is written past it.
    if (type->name == "char" && line.find('*') == std::string::npos && line.find('[') == std::string::npos)
        variable.length = 1;

    if (line.find('*') != std::string::npos) {
        variable.isPointer = 1;
        replaceAll(line, "*", "");
    }
    std::size_t open = line.find('[');
    if (open != std::string::npos) {
        // Without a "]" after the first "[" there is no dimension to read;
        // the type's length stands.
        std::size_t close = line.find(']');
        if (close != std::string::npos && close > open) {
            variable.length = dimension(line.substr(open + 1, close - open - 1));
            line.erase(open, close - open + 1);
        }
    }
    setName(variable, word(line, 2));
    return &registerVariable(run, variable);
}

}  // namespace vantor::hostvars
