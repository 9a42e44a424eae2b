// The SQL-descriptor statements: see descriptor_parse.h.
#include "services/descriptor_parse.h"

#include <charconv>
#include <string>

#include "interface/code_table.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// Recognises the ALLOCATE, DEALLOCATE, SET and GET DESCRIPTOR statements and turns their tokens
// into a ParsedStatement whose descriptorWork is a newline-separated form for the run-time. The
// parser reads the descriptor's name first, then branches on the verb, and each branch puts its
// own tag in front of what is already written. One position moves through the tokens, and the form
// grows a line at a time as it does. Host variables appear in the form only as "?" or not at all,
// so their order in the text is what ties them to it. The first error ends the parse.
Failure syntax(std::string message) { return fail(codes::syntaxError, std::move(message)); }

// The bounds test comes first, so callers may ask about a position past the last token and get
// false; the parser relies on this at the end of a statement.
bool isSymbolAt(std::string_view text, const std::vector<Token>& tokens, std::size_t i, char symbol) {
    return i < tokens.size() && tokens[i].kind == TokenKind::Symbol && tokens[i].length == 1 &&
           text[tokens[i].offset] == symbol;
}

bool keywordAt(std::string_view text, const std::vector<Token>& tokens, std::size_t i, std::string_view keyword) {
    return i < tokens.size() && isKeyword(text, tokens[i], keyword);
}

bool isRefAt(const std::vector<Token>& tokens, std::size_t i) {
    return i < tokens.size() && tokens[i].kind == TokenKind::HostRef;
}

// Counts the references before token i, which gives the index into roles and sqlda. In SET
// DESCRIPTOR :d VALUE :n DATA = :v the token :v is number 7 and follows two references, so its
// index is 2.
int refIndexOf(const std::vector<Token>& tokens, std::size_t i) {
    int index = 0;
    for (std::size_t k = 0; k < i; ++k) index += tokens[k].kind == TokenKind::HostRef;
    return index;
}

// A literal's text: quotes gone, '' as one quote.
std::string literalText(std::string_view text, const Token& token) {
    std::string_view quoted = tokenText(text, token);
    std::string value;
    // Starts after the opening quote and stops before the closing one. The quote character is
    // taken from the token itself, so "a""b" works as 'it''s' does: the second of a doubled pair
    // is skipped, giving it's.
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        value += quoted[i];
        if (quoted[i] == quoted.front() && quoted[i + 1] == quoted.front()) ++i;
    }
    return value;
}

// Reads the statement after its verb and DESCRIPTOR; builds the run-time
// form line by line.
class DescriptorParser {
public:
    // Every reference starts as an Input, with one entry per HostRef token so that refIndexOf can
    // index the vectors directly. Only parseGet changes a role afterwards.
    DescriptorParser(std::string_view text, const std::vector<Token>& tokens) : text_(text), tokens_(tokens) {
        int count = 0;
        for (const Token& token : tokens) count += token.kind == TokenKind::HostRef;
        result_.roles.assign(std::size_t(count), RefRole::Input);
        result_.sqlda.assign(std::size_t(count), false);
        result_.kind = StatementKind::SqlDescriptor;
    }

    Outcome<ParsedStatement> parse();

private:
    std::string_view text_;
    // Held by reference, as text_ is a view: both must outlive the parser, which
    // parseDescriptorStatement ensures by using it as a temporary.
    const std::vector<Token>& tokens_;
    std::size_t pos_ = 2;  // after the verb and DESCRIPTOR
    ParsedStatement result_;

    bool accept(std::string_view keyword) {
        if (!keywordAt(text_, tokens_, pos_, keyword)) return false;
        ++pos_;
        return true;
    }
    bool atEnd() const { return pos_ >= tokens_.size(); }
    // The newline goes before the piece, not after it. That lets a verb be inserted at position 0
    // later, and leaves no newline after the last line.
    void line(std::string_view piece) {
        result_.descriptorWork += '\n';
        result_.descriptorWork += piece;
    }
    // Each successful branch ends here, so tokens left over are an error rather than ignored. The
    // result is moved out, which makes a parser good for one statement.
    Outcome<ParsedStatement> done(std::string_view form) {
        if (!atEnd())
            return syntax("unexpected \"" + std::string(tokenText(text_, tokens_[pos_])) + "\": write " +
                          std::string(form));
        return std::move(result_);
    }
    // A number: a literal (signed) or a host variable.
    Status number(std::string_view what);
    // A value: a host variable, a number or a string literal.
    Status value(std::string_view what);
    Outcome<ParsedStatement> parseAllocate();
    Outcome<ParsedStatement> parseSet();
    Outcome<ParsedStatement> parseGet();
};

// Writes one line: "?" for a host variable, "#" and the value for a literal, so -5 becomes "#-5".
// A sign must be followed by a literal; -:n is refused.
Status DescriptorParser::number(std::string_view what) {
    if (isRefAt(tokens_, pos_)) {
        ++pos_;
        line("?");
        return {};
    }
    bool negative = false;
    if (isSymbolAt(text_, tokens_, pos_, '-') || isSymbolAt(text_, tokens_, pos_, '+')) {
        negative = isSymbolAt(text_, tokens_, pos_, '-');
        ++pos_;
    }
    if (atEnd() || tokens_[pos_].kind != TokenKind::Number)
        return syntax(std::string(what) + " takes a whole number or a host variable");
    std::string_view digits = tokenText(text_, tokens_[pos_]);
    int32_t n = 0;
    // from_chars may stop early or overflow. Comparing end with the end of the token refuses
    // digits that were read only in part.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size())
        return syntax(std::string(what) + " takes a whole number that fits an int, not " + std::string(digits));
    ++pos_;
    line("#" + std::to_string(negative ? -int64_t(n) : int64_t(n)));
    return {};
}

// A string is written with a leading quote and no closing one, which sets it apart from "?" and
// "#" lines. Everything else is left to number().
Status DescriptorParser::value(std::string_view what) {
    if (!atEnd() && tokens_[pos_].kind == TokenKind::String) {
        std::string literal = literalText(text_, tokens_[pos_]);
        // The form is split by line ends, so one inside a literal would be taken for the start of
        // another line.
        if (literal.find_first_of("\r\n") != std::string::npos)
            return syntax(std::string(what) + ": a literal value holds a line end; give it in a host variable");
        ++pos_;
        line("'" + literal);
        return {};
    }
    return number(what);
}

Outcome<ParsedStatement> DescriptorParser::parseAllocate() {
    static constexpr std::string_view form = "ALLOCATE DESCRIPTOR name [WITH MAX n]";
    if (accept("WITH")) {
        if (!accept("MAX")) return syntax("write " + std::string(form));
        if (Status status = number("WITH MAX"); !status.ok()) return status.error();
    } else {
        // An empty line stands in for the missing maximum, so the form has three lines either way:
        // "allocate", the name, then nothing or, for WITH MAX 20, "#20".
        line("");
    }
    return done(form);
}

Outcome<ParsedStatement> DescriptorParser::parseSet() {
    static constexpr std::string_view form =
        "SET DESCRIPTOR name COUNT = n, or SET DESCRIPTOR name VALUE n item = value, ... (items TYPE, LENGTH, "
        "PRECISION, SCALE, INDICATOR, DATA)";
    if (accept("COUNT")) {
        // The name's line is already in descriptorWork, so the tag goes in front: COUNT = 3 on
        // descriptor d gives "set-count", "=d", "#3".
        result_.descriptorWork.insert(0, "set-count");
        if (!isSymbolAt(text_, tokens_, pos_++, '=')) return syntax("write " + std::string(form));
        if (Status status = number("COUNT"); !status.ok()) return status.error();
        return done(form);
    }
    if (!accept("VALUE")) return syntax("write " + std::string(form));
    result_.descriptorWork.insert(0, "set-value");
    if (Status status = number("VALUE"); !status.ok()) return status.error();
    for (;;) {
        static constexpr std::string_view items[] = {"TYPE", "LENGTH", "PRECISION", "SCALE", "INDICATOR", "DATA"};
        std::string_view item;
        for (std::string_view known : items)
            if (keywordAt(text_, tokens_, pos_, known)) item = known;
        if (item.empty()) return syntax("an item to set is missing or unknown: write " + std::string(form));
        ++pos_;
        if (!isSymbolAt(text_, tokens_, pos_++, '=')) return syntax("write " + std::string(form));
        // Remembers where value() will write its newline; the item's name is then inserted just
        // after it. VALUE 1 DATA = 'ab' on d ends as the lines "set-value", "=d", "#1",
        // "DATA='ab".
        const std::size_t before = result_.descriptorWork.size();
        if (Status status = value(item); !status.ok()) return status.error();
        // "ITEM=value" on one line.
        result_.descriptorWork.insert(before + 1, std::string(item) + "=");
        if (!isSymbolAt(text_, tokens_, pos_, ',')) break;
        ++pos_;
    }
    return done(form);
}

// The form lists the items but not their variables. Items and Output references pair up by order,
// so VALUE 1 :v = DATA, :t = TYPE writes "DATA" and "TYPE" for the first and second Output. COUNT
// takes exactly one variable and adds no line.
Outcome<ParsedStatement> DescriptorParser::parseGet() {
    static constexpr std::string_view form =
        "GET DESCRIPTOR name :n = COUNT, or GET DESCRIPTOR name VALUE n :v = item, ... (items DATA, INDICATOR, "
        "NAME, TYPE, LENGTH, OCTET_LENGTH, RETURNED_LENGTH, PRECISION, SCALE, NULLABLE)";
    const bool value = accept("VALUE");
    result_.descriptorWork.insert(0, value ? "get-value" : "get-count");
    if (value)
        if (Status status = number("VALUE"); !status.ok()) return status.error();
    for (;;) {
        if (!isRefAt(tokens_, pos_)) return syntax("a host variable to get an item into is missing: write " +
                                                   std::string(form));
        // The role must be set before pos_ moves on, as refIndexOf counts up to the current token.
        // References in the name or after VALUE stay Inputs.
        result_.roles[std::size_t(refIndexOf(tokens_, pos_))] = RefRole::Output;
        ++pos_;
        // Catches the :v:ind and :v INDICATOR :ind spellings here, to give a clearer message than
        // a missing "=" would.
        if (isRefAt(tokens_, pos_) || keywordAt(text_, tokens_, pos_, "INDICATOR"))
            return syntax("GET DESCRIPTOR takes one host variable per item: get the indicator with :ind = INDICATOR");
        if (!isSymbolAt(text_, tokens_, pos_++, '=')) return syntax("write " + std::string(form));
        if (!value) {
            if (!accept("COUNT")) return syntax("write " + std::string(form));
            return done(form);
        }
        static constexpr std::string_view items[] = {"DATA",   "INDICATOR",       "NAME",      "TYPE",  "LENGTH",
                                                     "OCTET_LENGTH", "RETURNED_LENGTH", "PRECISION", "SCALE", "NULLABLE",
                                                     "DATETIME_INTERVAL_CODE"};
        std::string_view item;
        for (std::string_view known : items)
            if (keywordAt(text_, tokens_, pos_, known)) item = known;
        if (item.empty()) return syntax("an item to get is missing or unknown: write " + std::string(form));
        ++pos_;
        // Writes the spelling from the table, not the one in the statement, so the form has a
        // single spelling per item.
        line(item);
        if (!isSymbolAt(text_, tokens_, pos_, ',')) break;
        ++pos_;
    }
    return done(form);
}

Outcome<ParsedStatement> DescriptorParser::parse() {
    std::size_t at = 2;
    Outcome<DescriptorName> name = descriptorNameAt(text_, tokens_, at);
    if (!name.ok()) return name.error();
    pos_ = at;
    result_.descriptorIn = name.value();
    // The "=" prefix keeps a written name apart from a variable: a descriptor literally named ?
    // gives "=?", not "?".
    result_.descriptorWork = name->ref >= 0 ? "\n?" : "\n=" + name->name;
    if (keywordAt(text_, tokens_, 0, "ALLOCATE")) {
        result_.descriptorWork.insert(0, "allocate");
        return parseAllocate();
    }
    if (keywordAt(text_, tokens_, 0, "DEALLOCATE")) {
        result_.descriptorWork.insert(0, "deallocate");
        return done("DEALLOCATE DESCRIPTOR name");
    }
    if (keywordAt(text_, tokens_, 0, "SET")) return parseSet();
    // GET is not tested for, so any other verb would be read as GET; callers check with
    // isDescriptorStatement first.
    return parseGet();
}

}  // namespace

// Looks at the first two tokens only. A statement that goes wrong later still counts as a
// descriptor statement and gets its error from the parser.
bool isDescriptorStatement(std::string_view text, const std::vector<Token>& tokens) {
    if (tokens.size() < 2 || !keywordAt(text, tokens, 1, "DESCRIPTOR")) return false;
    for (std::string_view verb : {"ALLOCATE", "DEALLOCATE", "SET", "GET"})
        if (keywordAt(text, tokens, 0, verb)) return true;
    return false;
}

Outcome<ParsedStatement> parseDescriptorStatement(std::string_view text, const std::vector<Token>& tokens) {
    return DescriptorParser(text, tokens).parse();
}

// Moves pos past the name on success and leaves it alone on failure. A name held in a host
// variable is known only at run time, so the length and line-end checks below apply to written
// names alone.
Outcome<DescriptorName> descriptorNameAt(std::string_view text, const std::vector<Token>& tokens, std::size_t& pos) {
    DescriptorName name;
    name.given = true;
    if (isRefAt(tokens, pos)) {
        name.ref = refIndexOf(tokens, pos);
        ++pos;
        return name;
    }
    if (pos >= tokens.size()) return syntax("a descriptor name is missing after DESCRIPTOR");
    const Token& token = tokens[pos];
    if (token.kind == TokenKind::String || token.kind == TokenKind::QuotedName)
        name.name = literalText(text, token);
    else if (token.kind == TokenKind::Word)
        name.name = std::string(tokenText(text, token));
    else
        return syntax("DESCRIPTOR must be followed by a descriptor name, a literal or a host variable that holds one");
    if (name.name.empty() || name.name.size() > maxDescriptorName)
        return fail(codes::descriptorName, "the descriptor name \"" + name.name.substr(0, 40) +
                                               (name.name.size() > 40 ? "..." : "") + "\" is " +
                                               (name.name.empty() ? "empty" : "longer than 128 bytes"));
    // The name becomes one line of descriptorWork, so it must not contain a line end.
    if (name.name.find_first_of("\r\n") != std::string::npos)
        return fail(codes::descriptorName, "a descriptor name holds a line end");
    ++pos;
    return name;
}

}  // namespace vantor::services
