// Bind files: see bind_file.h and docs/bind-file.md.
#include "db/bind_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "db/decimal_text.h"
#include "db/section_kind_names.h"
#include "interface/whole_file.h"

namespace vantor::db {

namespace {

// A bind file is a header line, the package's fields, its sections in rising number order and a
// closing "end" line. The format functions build that text and parseBindFile takes it apart
// through Reader, so a key, or the order of the numbers on a line, has to change on both sides
// together. This line is compared whole, so a file that differs in it by one byte is refused.
constexpr std::string_view header = "VANTOR BIND FILE 1";

// The count is of bytes and leaves out the line feed written after the text: "SELECT 1" under the
// key sql becomes "sql 8", then the text on a line of its own. Reader::take relies on both the
// count and that closing line feed.
void writeText(std::string& out, std::string_view key, const std::string& text) {
    out += key;
    out += ' ';
    out += std::to_string(text.size());
    out += '\n';
    out += text;
    out += '\n';
}

// The name goes last because readVariable takes whatever follows the three numbers as the name,
// blanks included. It must not hold a line feed, which would end the line early.
void writeVariable(std::string& out, std::string_view key, const HostVariable& variable) {
    out += key;
    out += ' ';
    out += std::to_string(variable.sqlType);
    out += ' ';
    out += std::to_string(variable.length);
    out += variable.hasIndicator ? " 1 " : " 0 ";
    out += variable.name;
    out += '\n';
}

void formatHead(const Package& package, std::string& out) {
    out += header;
    out += '\n';
    out += "program " + package.programName + '\n';
    out += "token " + package.token + '\n';
    out += "created " + package.createdAt + '\n';
    // The order here is the order in which parseBindFile fills PackageOptions, by position alone.
    const PackageOptions& o = package.options;
    out += "options " + std::to_string(o.dateFormat) + ' ' + std::to_string(o.isolation) + ' ' +
           std::to_string(o.blocking) + ' ' + std::to_string(o.option2) + ' ' + std::to_string(o.option3) + '\n';
}

// The "section" line has to come first: the parser adds each later line to the section begun last.
// Only "cursor" and "blocks" may be absent, and then the parser leaves those members as a new
// Section has them.
void formatSection(const Section& section, std::string& out) {
    out += "section " + std::to_string(section.number) + ' ';
    out += sectionKindName(section.kind);
    out += '\n';
    out += "line " + std::to_string(section.sourceLine) + '\n';
    if (!section.cursorName.empty()) out += "cursor " + section.cursorName + '\n';
    out += section.withHold ? "hold 1\n" : "hold 0\n";
    out += section.readOnly ? "readonly 1\n" : "readonly 0\n";
    // Only where set: files of cursors that do not block read as files of
    // earlier versions did.
    if (section.blocks) out += "blocks 1\n";
    for (const HostVariable& variable : section.inputs) writeVariable(out, "input", variable);
    for (const HostVariable& variable : section.outputs) writeVariable(out, "output", variable);
    writeText(out, "sql", section.sql);
    writeText(out, "statement", section.statement);
}

Error malformed(int line, const std::string& what) {
    return Error{ErrorKind::Other, "22000", "bind file line " + std::to_string(line) + ": " + what};
}

// Reads the text line by line; the texts of sql and statement are taken
// by their byte count, so they may hold anything, line ends included.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    int line() const { return line_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    // Call only when atEnd() is false, since substr throws for a position beyond the text. After a
    // last line without a line feed, pos_ is one past the size, which is why atEnd tests with >=.
    // A line feed at the very end does not produce an extra empty line.
    std::string_view nextLine() {
        ++line_;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view result = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return result;
    }

    // Takes `length` bytes and the line feed that must follow them; on false nothing has moved.
    // The caller keeps `length` within the size of the text, so the sum cannot wrap, and the size
    // test runs first so that the index stays in range.
    bool take(std::size_t length, std::string& into) {
        if (pos_ + length + 1 > text_.size() || text_[pos_ + length] != '\n') return false;
        into = std::string(text_.substr(pos_, length));
        // Line feeds inside the text count too, so later messages name the right line: "a\nb"
        // moves line_ on by two, one for the inner line feed and one for the closing one.
        for (char c : into)
            if (c == '\n') ++line_;
        ++line_;
        pos_ += length + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 0;
};

// Splits "key rest" at the first blank.
std::pair<std::string_view, std::string_view> split(std::string_view line) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// Takes a number of at most `limit` off the front of `rest`, and one blank after it: "500 4 1 qty"
// gives 500 and leaves "4 1 qty". Callers that expect nothing more on the line test that `rest` is
// empty.
bool readNumber(std::string_view& rest, unsigned long long limit, unsigned long long& value) {
    uint64_t number = 0;
    if (!readDecimal(rest, limit, number)) return false;
    value = number;
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    return true;
}

// The limits of 65535 make the casts to uint16_t lossless. `variable` is changed only once all
// three numbers have been read.
bool readVariable(std::string_view rest, HostVariable& variable) {
    unsigned long long type, length, indicator;
    if (!readNumber(rest, 65535, type) || !readNumber(rest, 65535, length) || !readNumber(rest, 1, indicator))
        return false;
    variable.sqlType = uint16_t(type);
    variable.length = uint16_t(length);
    variable.hasIndicator = indicator == 1;
    variable.name = std::string(rest);
    return true;
}

}  // namespace

std::string formatBindFile(const Package& package) {
    std::string out;
    formatHead(package, out);
    for (const Section& section : package.sections) formatSection(section, out);
    out += "end\n";
    return out;
}

// Package fields count only before the first section; afterwards the same keys are refused as
// unknown section fields. A single-valued field given twice keeps the last value, while input and
// output lines add up in file order.
Result<Package> parseBindFile(std::string_view text) {
    Reader reader(text);
    if (reader.atEnd() || reader.nextLine() != header)
        return malformed(1, "not a bind file (the first line must read \"" + std::string(header) + "\")");
    Package package;
    Section* section = nullptr;
    bool ended = false;
    while (!reader.atEnd()) {
        std::string_view line = reader.nextLine();
        // Kept before take() moves the reader on, so an error about a text names the line of its
        // key.
        int number = reader.line();
        // Only empty lines may follow "end".
        if (ended) {
            if (!line.empty()) return malformed(number, "text after \"end\"");
            continue;
        }
        auto [key, rest] = split(line);
        unsigned long long value = 0;
        if (key == "end" && rest.empty()) {
            ended = true;
        } else if (key == "program" && !section) {
            package.programName = std::string(rest);
        } else if (key == "token" && !section) {
            package.token = std::string(rest);
        } else if (key == "created" && !section) {
            package.createdAt = std::string(rest);
        } else if (key == "options" && !section) {
            unsigned long long v[5];
            for (auto& field : v)
                if (!readNumber(rest, 0xffffffffull, field)) return malformed(number, "options takes five numbers");
            if (!rest.empty()) return malformed(number, "options takes five numbers");
            package.options = PackageOptions{uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]),
                                             uint32_t(v[4])};
        } else if (key == "section") {
            auto [numberText, kindText] = split(rest);
            std::string_view digits = numberText;
            if (!readNumber(digits, 65535, value) || !digits.empty() || value == 0)
                return malformed(number, "a section number from 1 to 65535 is expected");
            // Gaps are allowed, repeats are not: 1, 2, 5 passes, 1, 2, 2 fails.
            if (!package.sections.empty() && value <= package.sections.back().number)
                return malformed(number, "section numbers must rise");
            package.sections.emplace_back();
            // Set anew for every section, because emplace_back may move the vector's elements and
            // leave the old pointer dangling.
            section = &package.sections.back();
            section->number = uint16_t(value);
            const std::optional<SectionKind> kind = sectionKindNamed(kindText);
            if (!kind) return malformed(number, "unknown section kind \"" + std::string(kindText) + "\"");
            section->kind = *kind;
        } else if (!section) {
            return malformed(number, "\"" + std::string(key) + "\" is not a package field");
        } else if (key == "line") {
            if (!readNumber(rest, 0xffffffffull, value) || !rest.empty()) return malformed(number, "line takes a number");
            section->sourceLine = uint32_t(value);
        } else if (key == "cursor") {
            section->cursorName = std::string(rest);
        } else if (key == "hold" || key == "readonly" || key == "blocks") {
            if (!readNumber(rest, 1, value) || !rest.empty()) return malformed(number, std::string(key) + " takes 0 or 1");
            (key == "hold" ? section->withHold : key == "readonly" ? section->readOnly : section->blocks) = value == 1;
        } else if (key == "input" || key == "output") {
            HostVariable variable;
            if (!readVariable(rest, variable))
                return malformed(number, std::string(key) + " takes a type, a length, 0 or 1 and a name");
            (key == "input" ? section->inputs : section->outputs).push_back(variable);
        } else if (key == "sql" || key == "statement") {
            // The size of the whole text as limit refuses absurd lengths here and keeps the sum in
            // Reader::take from overflowing.
            if (!readNumber(rest, text.size(), value) || !rest.empty())
                return malformed(number, std::string(key) + " takes its length in bytes");
            if (!reader.take(std::size_t(value), key == "sql" ? section->sql : section->statement))
                return malformed(number, "the text of " + std::string(key) + " is shorter than its length");
        } else {
            return malformed(number, "\"" + std::string(key) + "\" is not a section field");
        }
    }
    // Without this test, a file cut off between two lines would pass as a smaller package.
    if (!ended) return malformed(reader.line(), "the bind file is cut short (no \"end\" line)");
    if (package.programName.empty()) return malformed(reader.line(), "the program name is missing");
    return package;
}

Status writeBindFile(const std::string& path, const Package& package) {
    return writeBindFile(path, package, SectionVector(package.sections));
}

Status writeBindFile(const std::string& path, const Package& package, const SectionSource& sections) {
    // Removed on SIGINT, SIGTERM or SIGHUP while it is written (by the
    // precompiler's handlers where it runs in the precompiler).
    InterruptCleanup cleanup;
    OutputFile out;
    if (out.open(path)) {
        // Written a section at a time: a large package never stands in
        // memory as one text.
        std::string text;
        // The head stays in `text` and goes out with the first section, or with "end" when there
        // are no sections.
        formatHead(package, text);
        // Handed to every read, so what a read returns is formatted before the next one.
        Section room;
        for (std::size_t index = 0; index < sections.size() && out; ++index) {
            formatSection(sections.read(index, room), text);
            out << text;
            text.clear();
        }
        out << text << "end\n";
        out.close();
    }
    // Tested after close(), so that one check covers opening, every write and the closing.
    if (!out) return Error{ErrorKind::Other, "58030", "cannot write the bind file " + path};
    return Status();
}

Result<Package> readBindFile(const std::string& path) {
    // Cleared so that an old error is not reported as the reason; opening a stream need not set
    // errno, hence the fallback wording below.
    errno = 0;
    // Binary, because the lengths in the file count bytes and translated line ends would shift
    // them.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int reason = errno;
        return Error{ErrorKind::Other, "58030",
                     "cannot read the bind file " + path + ": " +
                         (reason != 0 ? std::strerror(reason) : "it cannot be opened")};
    }
    std::ostringstream text;
    // An empty file leaves `text` empty, and parseBindFile then reports that it is not a bind
    // file.
    text << in.rdbuf();
    Result<Package> package = parseBindFile(text.str());
    if (!package.ok()) {
        Error error = package.error();
        error.message = path + ": " + error.message;
        return error;
    }
    return package;
}

}  // namespace vantor::db
