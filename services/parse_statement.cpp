// The statement parser: turns one embedded statement into its kind, the
// roles of its host-variable references and the SQL the database sees.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "interface/code_table.h"
#include "services/descriptor_parse.h"
#include "services/lexer.h"
#include "services/statement.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// Turns the text of one embedded statement into a ParsedStatement or a Failure. parseStatement
// lexes the text; a leading AT or FOR is peeled off and the rest parsed by calling parseStatement
// again, and anything else goes to a Parser. The Parser walks the tokens with one position, picks
// a method by the first word, and the methods share that position and the result they fill. Host
// variables are known by their order in the text, which roles, sqlda and the stored reference
// numbers all follow. buildSql writes the database's SQL from a range of tokens, leaving out
// indicators and INTO lists.
constexpr std::size_t headLength = 60;

// The statement as a message quotes it: blanks folded, cut when long.
std::string head(std::string_view text) {
    std::string folded;
    for (char c : text) {
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (space) {
            // A blank is added only behind a non-blank, so leading blanks vanish and a run of them
            // becomes one.
            if (!folded.empty() && folded.back() != ' ') folded += ' ';
        } else {
            folded += c;
        }
    }
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    // The quoted piece is at most 60 bytes, plus the three dots that show it was cut.
    if (folded.size() > headLength) folded = folded.substr(0, headLength) + "...";
    return folded;
}

// The choice between these two helpers matters beyond the wording: parseLexed lets an
// unsupportedStatement failure win over a lexing fault, but not a syntaxError.
Failure syntax(std::string message) { return fail(codes::syntaxError, std::move(message)); }
Failure unsupported(std::string message) { return fail(codes::unsupportedStatement, std::move(message)); }

// What the parser's steps give: nothing but a failure, as they read the
// statement into the parser's result.
using Verdict = vantor::Status<Failure>;

// The length test keeps two-character operators out: a search for '=' does not match the token ==.
bool isSymbol(std::string_view text, const Token& token, char symbol) {
    return token.kind == TokenKind::Symbol && token.length == 1 && text[token.offset] == symbol;
}

// Keywords are Words too and pass this test, so a caller that gives a word a special meaning has
// to test for the keyword before it asks for a name.
bool isName(const Token& token) { return token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName; }

// Reads one statement, once: the position moves forward and is never reset. The text and the
// tokens are held by reference, so both must outlive the parser, and token offsets must refer to
// this same text.
class Parser {
public:
    // The statement is read into `result`, which the caller holds where it
    // is to be returned: a parsed statement is a large record, and each
    // move of it cost some 500 instructions.
    Parser(std::string_view text, const std::vector<Token>& tokens, ParsedStatement& result)
        : text_(text), tokens_(tokens), result_(result) {
        // Maps a token's index to its number among the host references, -1 for other tokens. In
        // UPDATE t SET a = :x, b = :y the references are tokens 5 and 9, numbered 0 and 1.
        refIndex_.assign(tokens.size(), -1);
        int count = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].kind == TokenKind::HostRef) refIndex_[i] = count++;
        // Both lists get one entry for each reference in the whole statement, before anything is
        // parsed. Input is the starting role, which the parsing steps overwrite where a reference
        // turns out to be something else.
        result_.roles.assign(std::size_t(count), RefRole::Input);
        result_.sqlda.assign(std::size_t(count), false);
    }

    Verdict parse();

private:
    std::string_view text_;
    const std::vector<Token>& tokens_;
    std::vector<int> refIndex_;
    // The next token to read; it equals the number of tokens once the statement is used up.
    std::size_t pos_ = 0;
    ParsedStatement& result_;

    bool atEnd() const { return pos_ >= tokens_.size(); }
    // Valid only while atEnd() is false, so callers test that first.
    const Token& current() const { return tokens_[pos_]; }
    // An index past the end gives false rather than a bad read, which lets the methods look
    // several tokens ahead without a range check of their own.
    bool keywordAt(std::size_t index, std::string_view keyword) const {
        return index < tokens_.size() && isKeyword(text_, tokens_[index], keyword);
    }
    bool accept(std::string_view keyword) {
        if (!keywordAt(pos_, keyword)) return false;
        ++pos_;
        return true;
    }
    // Takes all the keywords or none: the position moves after the last one has matched, so after
    // a failure the next alternative starts from the same token.
    bool acceptSequence(std::initializer_list<std::string_view> keywords) {
        std::size_t index = pos_;
        for (std::string_view keyword : keywords)
            if (!keywordAt(index++, keyword)) return false;
        pos_ = index;
        return true;
    }
    bool isRef(std::size_t index) const { return index < tokens_.size() && tokens_[index].kind == TokenKind::HostRef; }
    // The token must be a host reference; any other has number -1, which would index far outside
    // the roles.
    void setRole(std::size_t tokenIndex, RefRole role) { result_.roles[std::size_t(refIndex_[tokenIndex])] = role; }

    Verdict done(StatementKind kind, std::string_view form);
    Verdict finish(StatementKind kind, std::string_view form);
    Verdict finishNamed(StatementKind kind, std::string_view form);
    Status noReferences(std::size_t from, std::string_view what) const;
    Outcome<std::string> name(std::string_view what);
    Outcome<std::string> connectionName(std::string_view what);
    Outcome<std::string> statementName(std::string_view what);
    // Stores the reference number of the current token in the given field of the result.
    void heldValue(int& reference);
    // `index` is moved past what was read; callers pass pos_ itself, or a local when they look
    // ahead. The list may not reach past `end`.
    Outcome<int> hostList(std::size_t& index, std::size_t end, RefRole plain, RefRole withIndicator);
    // `sawInto` is both read and set: the caller starts it at false and learns from it whether an
    // INTO list was taken out.
    Status buildSql(std::size_t begin, std::size_t end, bool intoAllowed, bool& sawInto);

    Verdict parseInclude();
    Verdict parseWhenever();
    Verdict parseDeclare();
    Verdict parseConnect();
    Verdict parseStatic(StatementKind kind);
    Verdict parseReturning(std::size_t returning);
    Verdict parseFetch();
    Verdict parsePrepare();
    Verdict parsePrepareAs();
    // Where the statement of PREPARE s [(type, ...)] AS statement starts;
    // 0 when the statement is no such PREPARE.
    std::size_t prepareAsBody() const;
    // A statement text in quotes at the current token, into `sql`.
    bool literalText();
    Verdict parseExecute();
    Verdict parseDescribe();
    Status updatableTable(std::size_t begin, std::size_t end);
    Verdict parsePositioned();
    Verdict parseSavepoint(StatementKind kind);
    Verdict parseCall();
    // Session settings, two-phase commit and COPY (PostgreSQL's).
    Outcome<std::string> settingName(std::string_view what);
    Verdict parseSet();
    Verdict parseReset();
    Verdict parseShow();
    Verdict parseTransactionModes(bool session);
    Verdict parseTwoPhase(StatementKind kind);
    Verdict parseCopy();
    // ":da" at the current token: an SQLDA in the given role.
    Status sqldaReference(RefRole role, std::string_view form);
    Status usingList(std::string_view form);
    // EXECUTE's USING values: host variables and literals.
    Status executeValues(std::string_view form);
    // SQL DESCRIPTOR name at the current token (after USING or INTO):
    // false, reading nothing, when the words are not there.
    bool sqlDescriptor(DescriptorName& into, Status& status);
};

bool Parser::sqlDescriptor(DescriptorName& into, Status& status) {
    // The return value says whether the words were there, `status` whether the name after them
    // could be read. A caller has to look at both, as a true result may still carry a failure.
    if (!acceptSequence({"SQL", "DESCRIPTOR"})) return false;
    Outcome<DescriptorName> name = descriptorNameAt(text_, tokens_, pos_);
    if (!name.ok()) status = name.error();
    else into = name.value();
    return true;
}

Status Parser::sqldaReference(RefRole role, std::string_view form) {
    if (!isRef(pos_)) return syntax("an SQLDA is missing: write " + std::string(form));
    setRole(pos_, role);
    // The flag marks this reference as an SQLDA rather than a plain variable; the role alone tells
    // only the direction.
    result_.sqlda[std::size_t(refIndex_[pos_])] = true;
    ++pos_;
    return {};
}

// After USING: DESCRIPTOR :da, or a list of input host variables.
Status Parser::usingList(std::string_view form) {
    if (accept("DESCRIPTOR")) return sqldaReference(RefRole::Input, form);
    // The list may run to the end of the statement, but stops at the first token that is no comma
    // after a variable; whoever called must then check what follows.
    Outcome<int> inputs = hostList(pos_, tokens_.size(), RefRole::Input, RefRole::InputWithIndicator);
    if (!inputs.ok()) return inputs.error();
    return {};
}

// EXECUTE s USING 2, 'text', :v [:i], NULL: when a literal is among the
// values, `usingValues` holds them all, a line each ("?" the next input
// host variable, "#" and a number as written, "'" and a text, "null"), for
// the section that carries them; with host variables only it stays empty.
Status Parser::executeValues(std::string_view form) {
    if (accept("DESCRIPTOR")) return sqldaReference(RefRole::Input, form);
    // For USING 2, 'it''s', :v the result is the three lines #2, 'it's and ?.
    std::string values;
    bool literal = false;
    for (;;) {
        // Testing for an empty string is enough to find the first value, because even an empty
        // literal or a host variable leaves at least its mark.
        if (!values.empty()) values += '\n';
        if (isRef(pos_)) {
            const std::size_t variable = pos_++;
            // 0 stands for no indicator: an indicator follows its variable, so its index is never
            // 0.
            std::size_t indicator = 0;
            if (isRef(pos_)) {
                indicator = pos_++;
            } else if (keywordAt(pos_, "INDICATOR") && isRef(pos_ + 1)) {
                indicator = pos_ + 1;
                pos_ += 2;
            }
            // The roles are set here as well as the marks, so the reference keeps its place among
            // the statement's inputs whether or not literals surround it.
            setRole(variable, indicator ? RefRole::InputWithIndicator : RefRole::Input);
            if (indicator) setRole(indicator, RefRole::Indicator);
            values += '?';
        } else if (!atEnd() && current().kind == TokenKind::String) {
            std::string_view written = tokenText(text_, current());
            std::string text;
            for (std::size_t i = 1; i + 1 < written.size(); ++i) {
                text += written[i];
                // A doubled quote adds one character and skips the second.
                if (written[i] == '\'' && written[i + 1] == '\'') ++i;
            }
            // The values are told apart by line ends, so one inside a text would be read as the
            // start of another value.
            if (text.find_first_of("\r\n") != std::string::npos)
                return syntax("a literal value of EXECUTE holds a line end: give it in a host variable");
            values += "'" + text;
            literal = true;
            ++pos_;
        } else if (accept("NULL")) {
            values += "null";
            literal = true;
        } else {
            std::string sign;
            // The sign is a token of its own, because the lexer's numbers start with a digit or a
            // dot.
            if (!atEnd() && (isSymbol(text_, current(), '-') || isSymbol(text_, current(), '+')))
                sign = std::string(tokenText(text_, tokens_[pos_++]));
            if (atEnd() || current().kind != TokenKind::Number)
                return syntax("a value of EXECUTE ... USING is a host variable, a number, a string literal or NULL: "
                              "write " + std::string(form));
            // A plus is dropped and a minus kept, without the blank that may stand between: + 5
            // becomes #5 and - 5 becomes #-5.
            values += "#" + (sign == "-" ? sign : std::string()) + std::string(tokenText(text_, tokens_[pos_++]));
            literal = true;
        }
        if (atEnd() || !isSymbol(text_, current(), ',')) break;
        ++pos_;
    }
    // With no literal the roles alone describe the values, and the lines built so far are thrown
    // away.
    if (literal) result_.usingValues = std::move(values);
    return {};
}

Status Parser::noReferences(std::size_t from, std::string_view what) const {
    // The search runs to the last token, whatever the position; starting from 0 it also covers
    // tokens that were already read.
    for (std::size_t i = from; i < tokens_.size(); ++i)
        if (tokens_[i].kind == TokenKind::HostRef)
            return syntax("host variables are not allowed in " + std::string(what));
    return {};
}

// The statement must end here; `form` is what a user should have written.
Verdict Parser::done(StatementKind kind, std::string_view form) {
    // Methods that stop early depend on this test to refuse trailing words. The message quotes the
    // text from the first unread token on.
    if (!atEnd())
        return syntax("unexpected \"" + head(text_.substr(current().offset)) + "\": write " + std::string(form));
    result_.kind = kind;
    return {};
}

Verdict Parser::finish(StatementKind kind, std::string_view form) {
    // The search for host variables goes first so that a stray one gets its own message instead of
    // being quoted as unexpected text.
    if (Status status = noReferences(0, form); !status.ok()) return status.error();
    return done(kind, form);
}

// Likewise after the host variables the statement has read (a connection's
// name or alias): no other may follow.
Verdict Parser::finishNamed(StatementKind kind, std::string_view form) {
    if (Status status = noReferences(pos_, form); !status.ok()) return status.error();
    return done(kind, form);
}

Outcome<std::string> Parser::name(std::string_view what) {
    if (atEnd() || !isName(current())) return syntax(std::string(what) + " must be followed by a name");
    return normalizedName(text_, tokens_[pos_++]);
}

// A connection name: a name as SQL folds it, or a host variable that holds
// one (an empty result; the reference is the statement's connectionRef).
Outcome<std::string> Parser::connectionName(std::string_view what) {
    if (isRef(pos_)) {
        // The empty name returned next is no error: callers store it, and the reference number in
        // the result is what says where the name comes from.
        heldValue(result_.connectionRef);
        return std::string();
    }
    return name(what);
}

// A prepared statement's name: written, or a host variable that holds one
// (an empty result; the reference is the statement's statementRef).
Outcome<std::string> Parser::statementName(std::string_view what) {
    if (isRef(pos_)) {
        heldValue(result_.statementRef);
        return std::string();
    }
    return name(what);
}

// The host variable at the current token holds a connection's name or a
// CONNECT's alias: an input the run-time reads, without an indicator.
void Parser::heldValue(int& reference) {
    setRole(pos_, RefRole::Input);
    reference = refIndex_[pos_];
    ++pos_;
}

// Reads ":v [[INDICATOR] :i] [, ...]" from `index` on and gives each
// reference its role; returns how many host variables (indicators not
// counted) it read.
Outcome<int> Parser::hostList(std::size_t& index, std::size_t end, RefRole plain, RefRole withIndicator) {
    // For :a :ia, :b INDICATOR :ib the count is 2, the roles alternate between variable and
    // indicator, and `index` ends behind :ib. A success means at least one variable was read.
    int count = 0;
    for (;;) {
        if (index >= end || !isRef(index)) return syntax("a host variable is missing in a list of host variables");
        std::size_t variable = index++;
        std::size_t indicator = 0;
        // Two references without a comma between them are a variable and its indicator, so a
        // forgotten comma makes the second one an indicator.
        if (index < end && isRef(index)) {
            indicator = index++;
        } else if (index + 1 < end && keywordAt(index, "INDICATOR") && isRef(index + 1)) {
            indicator = index + 1;
            index += 2;
        }
        // The variable's role can be settled only after the look ahead for its indicator.
        setRole(variable, indicator ? withIndicator : plain);
        if (indicator) setRole(indicator, RefRole::Indicator);
        ++count;
        if (index < end && isSymbol(text_, tokens_[index], ',')) {
            // A comma promises another variable: the next round fails when none follows, so a
            // trailing comma is refused.
            ++index;
            continue;
        }
        return count;
    }
}

// Writes the SQL of tokens [begin, end): input references become $1, $2,
// ..., an indicator and its INDICATOR keyword go, and so does an INTO list
// (INTO followed by a host variable, outside parentheses).
Status Parser::buildSql(std::size_t begin, std::size_t end, bool intoAllowed, bool& sawInto) {
    std::string& sql = result_.sql;
    // Whatever an earlier step left in the SQL is dropped, so a method that adds text of its own
    // does so after this call.
    sql.clear();
    sql.reserve(text_.size());
    // Counts open parentheses, so that an INTO inside a subquery is not taken for the statement's
    // own list.
    int depth = 0;
    // Numbers the input variables alone. Indicators and output variables use up no number, so $2
    // is the second input, not the second reference.
    int marker = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Token& token = tokens_[i];
        if (isSymbol(text_, token, '(')) ++depth;
        if (isSymbol(text_, token, ')')) --depth;
        // INSERT INTO t does not match, because a name follows INTO there and not a host variable.
        if (depth == 0 && isKeyword(text_, token, "INTO") && isRef(i + 1)) {
            if (!intoAllowed)
                return syntax("INTO with host variables belongs to SELECT INTO and FETCH, and after RETURNING");
            if (sawInto) return syntax("a statement has one INTO list only");
            sawInto = true;
            std::size_t next = i + 1;
            Outcome<int> outputs = hostList(next, end, RefRole::Output, RefRole::OutputWithIndicator);
            if (!outputs.ok()) return outputs.error();
            // The loop's own increment then lands on the first token behind the list.
            i = next - 1;
            continue;
        }
        // White space and comments of any length shrink to one blank, and none is written at the
        // start.
        if (token.spaceBefore && !sql.empty()) sql += ' ';
        if (token.kind == TokenKind::HostRef) {
            bool indicator = false;
            if (i + 1 < end && isRef(i + 1)) {
                setRole(i + 1, RefRole::Indicator);
                indicator = true;
            } else if (i + 2 < end && keywordAt(i + 1, "INDICATOR") && isRef(i + 2)) {
                setRole(i + 2, RefRole::Indicator);
                indicator = true;
            }
            // WHERE a = :x :ix AND b = :y becomes WHERE a = $1 AND b = $2, with roles
            // InputWithIndicator, Indicator and Input.
            setRole(i, indicator ? RefRole::InputWithIndicator : RefRole::Input);
            // Skips the indicator alone when it follows directly, or the word INDICATOR and the
            // indicator behind it.
            if (indicator) i += isRef(i + 1) ? 1 : 2;
            sql += '$';
            sql += std::to_string(++marker);
        } else {
            sql += tokenText(text_, token);
        }
    }
    return {};
}

Verdict Parser::parse() {
    // This also spares the rest of the method a test before it reads token 0.
    if (tokens_.empty()) return unsupported("the statement is empty");
    // The precompiler removes every ';' outside literals; one that is still
    // here would let a second statement ride along with the first.
    // PREPARE ... AS numbers its parameters $1, $2, ...: those are its own.
    const std::size_t body = prepareAsBody();
    // The whole statement is searched before any of it is interpreted, so the single forms need
    // not look for these characters themselves.
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (isSymbol(text_, tokens_[i], ';')) return syntax("a statement text holds one statement only (a ';' was found)");
        // This stands behind the test for ';' on purpose: the body of PREPARE ... AS may hold
        // markers, but still no second statement.
        if (body != 0 && i >= body) continue;
        // Markers of the database's own would be numbered apart from the
        // host variables' and could take their places.
        bool dollar = isSymbol(text_, tokens_[i], '$') && i + 1 < tokens_.size() &&
                      tokens_[i + 1].kind == TokenKind::Number && !tokens_[i + 1].spaceBefore;
        // The lexer gives $1 as the symbol $ and the number 1, with no blank between. A $ inside a
        // name such as a$1 is part of the word and is not caught.
        if (isSymbol(text_, tokens_[i], '?') || dollar)
            return syntax("the statement holds a parameter marker of its own: name host variables (:name) instead");
    }
    const Token& first = tokens_[0];
    // This string has to live as long as `verb`, which is only a view of it. A statement that
    // starts with anything but an unquoted word gives an empty verb and matches no plain verb
    // below.
    const std::string verbText = first.kind == TokenKind::Word ? normalizedName(text_, first) : std::string();
    // Compared as a view: a literal then costs a length test and no strlen.
    const std::string_view verb = verbText;
    // From here on the position is 1, and the methods called below start reading behind the verb.
    ++pos_;
    if (isDescriptorStatement(text_, tokens_)) {
        Outcome<ParsedStatement> descriptor = parseDescriptorStatement(text_, tokens_);
        if (!descriptor.ok()) return descriptor.error();
        // Replaces the whole result, including the roles and flags the constructor had laid out.
        result_ = std::move(*descriptor);
        return {};
    }
    // BEGIN and END mean something here only in front of DECLARE SECTION; otherwise they run
    // through the later tests and end as unsupported.
    if (verb == "BEGIN" && acceptSequence({"DECLARE", "SECTION"}))
        return finish(StatementKind::BeginDeclareSection, "BEGIN DECLARE SECTION");
    if (verb == "END" && acceptSequence({"DECLARE", "SECTION"}))
        return finish(StatementKind::EndDeclareSection, "END DECLARE SECTION");
    if (verb == "INCLUDE") return parseInclude();
    if (verb == "WHENEVER") return parseWhenever();
    if (verb == "DECLARE") return parseDeclare();
    if (verb == "CONNECT" || verb == "START") return parseConnect();
    if (verb == "DISCONNECT") {
        static constexpr std::string_view form = "DISCONNECT [CURRENT | DEFAULT | ALL | connection | :name]";
        // The three keywords are tried before a name, so an unquoted ALL, DEFAULT or CURRENT is
        // never a connection. A connection of that name can be written in quotes, which no keyword
        // test matches.
        if (accept("ALL")) return finish(StatementKind::DisconnectAll, form);
        if (accept("DEFAULT")) return finish(StatementKind::DisconnectDefault, form);
        if (accept("CURRENT") || atEnd()) return finish(StatementKind::Disconnect, form);
        Outcome<std::string> connection = connectionName("DISCONNECT");
        if (!connection.ok()) return connection.error();
        result_.connection = connection.value();
        return finishNamed(StatementKind::DisconnectNamed, form);
    }
    // Has to come before the general SET, which would read CONNECTION as the name of a setting.
    if (verb == "SET" && accept("CONNECTION")) {
        Outcome<std::string> connection = connectionName("SET CONNECTION");
        if (!connection.ok()) return connection.error();
        result_.connection = connection.value();
        return finishNamed(StatementKind::SetConnection, "SET CONNECTION connection | :name");
    }
    if (verb == "SET") return parseSet();
    if (verb == "RESET") return parseReset();
    if (verb == "SHOW") return parseShow();
    if (verb == "COPY") return parseCopy();
    // PREPARE TRANSACTION 'id'; a dynamic statement may be named
    // "transaction", and PREPARE transaction FROM :v still prepares it.
    if (verb == "PREPARE" && keywordAt(1, "TRANSACTION") && !keywordAt(2, "FROM") && !keywordAt(2, "AS"))
        return parseTwoPhase(StatementKind::PrepareTransaction);
    // The forms with PREPARED must be caught before the plain COMMIT and ROLLBACK further down,
    // which would reject PREPARED as an unexpected word.
    if (verb == "COMMIT" && keywordAt(1, "PREPARED")) return parseTwoPhase(StatementKind::CommitPrepared);
    if (verb == "ROLLBACK" && keywordAt(1, "PREPARED")) return parseTwoPhase(StatementKind::RollbackPrepared);
    if (verb == "STOP" && acceptSequence({"USING", "DATABASE"}))
        return finish(StatementKind::Disconnect, "STOP USING DATABASE");
    // The kind given here is a first guess: a WITH may still turn out to be a change, and a SELECT
    // without INTO is refused.
    if (verb == "SELECT" || verb == "VALUES" || verb == "WITH") return parseStatic(StatementKind::Query);
    if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE" || verb == "MERGE")
        return parseStatic(StatementKind::Modify);
    if (verb == "CREATE" || verb == "DROP" || verb == "ALTER" || verb == "TRUNCATE" || verb == "COMMENT" ||
        verb == "GRANT" || verb == "REVOKE")
        return parseStatic(StatementKind::Definition);
    if (verb == "OPEN" || verb == "CLOSE") {
        Outcome<std::string> cursor = name(verb);
        if (!cursor.ok()) return cursor.error();
        result_.name = cursor.value();
        if (verb == "OPEN" && accept("USING")) {
            static constexpr std::string_view form =
                "OPEN cursor USING :host-variables | USING DESCRIPTOR :sqlda | USING SQL DESCRIPTOR name";
            // Set before the list is read, so an OPEN with a descriptor and one with host
            // variables are both marked.
            result_.openUsing = true;
            Status status;
            // When the words SQL DESCRIPTOR are there, `status` already holds the outcome and
            // usingList must not run; both ways meet in the test below.
            if (!sqlDescriptor(result_.descriptorIn, status)) status = usingList(form);
            if (!status.ok()) return status.error();
            return done(StatementKind::Open, form);
        }
        // Without USING no host variable may stand anywhere in OPEN or CLOSE, so the cursor's name
        // has to be written out.
        return finish(verb == "OPEN" ? StatementKind::Open : StatementKind::Close, verbText + " cursor");
    }
    if (verb == "FETCH") return parseFetch();
    if (verb == "COMMIT" || verb == "ROLLBACK") {
        // WORK is optional and changes nothing. It is taken before TO is looked for, so ROLLBACK
        // WORK TO SAVEPOINT s is read as well.
        accept("WORK");
        if (verb == "ROLLBACK" && accept("TO")) return parseSavepoint(StatementKind::RollbackToSavepoint);
        return finish(verb == "COMMIT" ? StatementKind::Commit : StatementKind::Rollback, verbText + " [WORK]");
    }
    if (verb == "SAVEPOINT") return parseSavepoint(StatementKind::Savepoint);
    if (verb == "CALL") return parseCall();
    if (verb == "RELEASE") {
        // The TO is optional, and parseSavepoint then takes an optional SAVEPOINT in front of the
        // name.
        accept("TO");
        return parseSavepoint(StatementKind::ReleaseSavepoint);
    }
    if (verb == "PREPARE") return parsePrepare();
    if (verb == "EXECUTE") return parseExecute();
    if (verb == "DESCRIBE") return parseDescribe();
    if (verb == "DEALLOCATE") {
        static constexpr std::string_view form = "DEALLOCATE [PREPARE] statement | ALL";
        // PREPARE is a filler word here; it is dropped before ALL is tested, so DEALLOCATE PREPARE
        // ALL works too.
        accept("PREPARE");
        if (accept("ALL")) return finish(StatementKind::DeallocateAll, form);
        Outcome<std::string> statement = statementName("DEALLOCATE");
        if (!statement.ok()) return statement.error();
        result_.name = statement.value();
        return finishNamed(StatementKind::Deallocate, form);
    }
    return unsupported("\"" + head(text_) + "\" is not a statement the services support; docs/statements.md lists them");
}

Verdict Parser::parseInclude() {
    // The name is taken from the raw text, not from tokens, because an unquoted one such as
    // dir/file.h lexes into several.
    std::size_t start = tokens_[0].offset + tokens_[0].length;
    std::string_view rest = text_.substr(start);
    std::size_t first = rest.find_first_not_of(" \t\n\r\v\f");
    std::size_t last = rest.find_last_not_of(" \t\n\r\v\f");
    if (first == std::string_view::npos) return syntax("INCLUDE must be followed by SQLCA, SQLDA or a file name");
    rest = rest.substr(first, last - first + 1);
    // Comes before SQLCA and the file name are looked at, so a ':' is refused in either form.
    if (Status status = noReferences(0, "INCLUDE"); !status.ok()) return status.error();
    // A file called sqlca.h passes the first test but not atEnd(). The token it used up does no
    // harm, since the file name below comes from `rest`.
    if (accept("SQLCA") && atEnd()) return done(StatementKind::IncludeSqlca, "INCLUDE SQLCA");
    if (accept("SQLDA") && atEnd()) return done(StatementKind::IncludeSqlda, "INCLUDE SQLDA");
    if (rest.front() == '"') return syntax("write the file name of INCLUDE in single quotes, not double quotes");
    if (rest.front() == '\'') {
        // Exactly two tokens, INCLUDE and the literal: anything behind the closing quote is
        // refused.
        if (tokens_.size() != 2 || tokens_[1].kind != TokenKind::String)
            return syntax("INCLUDE takes one file name in single quotes");
        // Two characters are the quotes alone.
        if (tokens_[1].length <= 2) return syntax("the file name of INCLUDE is empty");
    } else if (rest.find_first_of(" \t\n\r\v\f'") != std::string_view::npos) {
        // An unquoted name ends at the first blank, so a second word, or a quote in the middle,
        // cannot be part of it.
        return syntax("INCLUDE takes one file name; write a name with blanks in single quotes");
    }
    // The place covers the name with its quotes. INCLUDE 'a.h' gives offset 8 and length 5,
    // counted from the start of the text this parser was given.
    result_.place = Place{start + first, rest.size()};
    result_.kind = StatementKind::IncludeFile;
    return {};
}

// Only actions the precompiler turns into valid C++ are accepted: it takes
// the statement's last word as the action and writes the flag form when
// that word holds the condition's flag name anywhere.
Verdict Parser::parseWhenever() {
    static constexpr std::string_view forms =
        "CONTINUE, GOTO label, GO TO label, DO f(args) written as one word, or the condition's flag";
    if (accept("SQLERROR")) {
        result_.condition = Condition::SqlError;
    } else if (accept("SQLWARNING")) {
        result_.condition = Condition::SqlWarning;
    } else if (acceptSequence({"NOT", "FOUND"})) {
        result_.condition = Condition::NotFound;
    } else {
        return syntax("WHENEVER must be followed by SQLERROR, SQLWARNING or NOT FOUND");
    }
    // Looks at the first word of the action and the one behind it, so both :label and GOTO :label
    // get this message and not the general one below.
    if (isRef(pos_) || (pos_ + 1 < tokens_.size() && isRef(pos_ + 1)))
        return syntax("a WHENEVER label is written without ':'");
    if (Status status = noReferences(0, "WHENEVER"); !status.ok()) return status.error();
    // Depends on the condition read above: the same action may be accepted for SQLERROR and
    // refused for NOT FOUND.
    const std::string flag = result_.condition == Condition::SqlError     ? "_sqlerror"
                             : result_.condition == Condition::SqlWarning ? "_sqlwarn"
                                                                          : "_sqlfound";
    if (atEnd()) return syntax(std::string("WHENEVER needs an action: ") + std::string(forms));
    // The rest of the text as written, with trailing blanks cut, for the comparison with the bare
    // flag at the end.
    std::string_view action = text_.substr(current().offset);
    action = action.substr(0, action.find_last_not_of(" \t\n\r\v\f") + 1);
    auto identifier = [](std::string_view word) {
        if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
        return std::all_of(word.begin(), word.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    };
    auto checkWord = [&](std::string_view word) -> Status {
        // The flag's name counts anywhere in the word, so a label on_sqlerror_exit is refused
        // under SQLERROR.
        if (word.find(flag) != std::string_view::npos)
            return syntax("the WHENEVER action \"" + std::string(word) + "\" holds the flag name " + flag +
                          ", so the precompiler would set the flag instead; rename it");
        return {};
    };
    // Set ahead because the GOTO, DO and flag forms return directly, without going through done().
    result_.kind = StatementKind::Whenever;
    if (accept("CONTINUE")) {
        result_.continues = true;
        return done(StatementKind::Whenever, forms);
    }
    if (accept("GOTO") || acceptSequence({"GO", "TO"})) {
        // One token must be left and it must be a plain identifier, which rules out quoted names
        // and words with a $ or #.
        if (atEnd() || !identifier(tokenText(text_, current())) || pos_ + 1 != tokens_.size())
            return syntax("WHENEVER ... GOTO must be followed by one label name");
        if (Status status = checkWord(tokenText(text_, current())); !status.ok()) return status.error();
        return {};
    }
    if (accept("DO")) {
        // The call is judged as text: report(1) is four tokens, but has to be one word for the
        // precompiler.
        std::string_view call = atEnd() ? std::string_view() : text_.substr(current().offset);
        call = call.substr(0, call.find_last_not_of(" \t\n\r\v\f") + 1);
        std::size_t open = call.find('(');
        // The order of the tests matters: an empty call has no '(', so back() is not reached with
        // nothing to read.
        if (call.find_first_of(" \t\n\r\v\f") != std::string_view::npos || open == std::string_view::npos ||
            call.back() != ')' || !identifier(call.substr(0, open)))
            return syntax("WHENEVER ... DO takes a function call written as one word, such as DO report(1)");
        if (Status status = checkWord(call); !status.ok()) return status.error();
        return {};
    }
    // The comparison respects letter case and wants the flag exactly, with nothing in front of or
    // behind it.
    if (action == flag) return {};
    return syntax("the WHENEVER action \"" + head(action) + "\" is not accepted: use " + std::string(forms) + " (" +
                  flag + ")");
}

Verdict Parser::parseDeclare() {
    static constexpr std::string_view form = "DECLARE cursor CURSOR [WITH HOLD] FOR SELECT ...";
    Outcome<std::string> cursor = name("DECLARE");
    if (!cursor.ok()) return cursor.error();
    result_.name = cursor.value();
    const bool insensitive = accept("INSENSITIVE");
    // INSENSITIVE is accepted in front of SCROLL only and leaves no trace in the result.
    if (accept("SCROLL")) result_.scroll = true;
    else if (insensitive) return syntax("write DECLARE cursor INSENSITIVE SCROLL CURSOR ...");
    // Shares its start with the cursor forms, so the name read above is here the statement's name.
    if (accept("STATEMENT")) return finish(StatementKind::DeclareStatement, "DECLARE statement STATEMENT");
    if (!accept("CURSOR")) return syntax("write " + std::string(form));
    if (acceptSequence({"WITH", "HOLD"})) result_.withHold = true;
    if (!accept("FOR")) return syntax("write " + std::string(form));
    if (atEnd()) return syntax("the cursor's SELECT is missing: write " + std::string(form));
    // Anything that does not start a query must be the name of a prepared statement, or a host
    // variable that holds one.
    if (!keywordAt(pos_, "SELECT") && !keywordAt(pos_, "WITH") && !keywordAt(pos_, "VALUES")) {
        // One token must be left. That keeps a FOR UPDATE, or any other clause, from following a
        // prepared statement's name.
        if ((!isName(current()) && !isRef(pos_)) || pos_ + 1 != tokens_.size())
            return syntax("write " + std::string(form) + " or DECLARE cursor CURSOR [WITH HOLD] FOR statement");
        if (result_.scroll)
            return unsupported("scroll cursors over prepared statements are not supported: declare the SCROLL cursor "
                               "FOR SELECT ...");
        // FOR :name: the variable is read at each OPEN.
        if (isRef(pos_)) heldValue(result_.statementRef);
        else result_.target = normalizedName(text_, tokens_[pos_++]);
        return done(StatementKind::DeclareCursor, "DECLARE cursor CURSOR [WITH HOLD] FOR statement | :name");
    }
    // Where the cursor's SQL will stop; moved back when a closing FOR clause is found, so that the
    // clause stays out of the SQL.
    std::size_t end = tokens_.size();
    int depth = 0;
    for (std::size_t i = pos_; i < tokens_.size(); ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')')) --depth;
        // A FOR inside parentheses belongs to a function or subquery and is passed over.
        if (depth != 0 || !keywordAt(i, "FOR")) continue;
        if (keywordAt(i + 1, "UPDATE")) {
            std::size_t j = i + 2;
            if (keywordAt(j, "OF")) {
                // For OF a, b the loop stores A and B and leaves j behind b; a comma with no name
                // after it is refused.
                for (++j;; ++j) {
                    if (j >= tokens_.size() || !isName(tokens_[j]))
                        return syntax("FOR UPDATE OF must be followed by column names");
                    result_.columns.push_back(normalizedName(text_, tokens_[j++]));
                    if (j >= tokens_.size() || !isSymbol(text_, tokens_[j], ',')) break;
                }
            }
            // j stands behind the clause, so any further token means the clause was not the last
            // one.
            if (j != tokens_.size()) return syntax("FOR UPDATE [OF column, ...] ends the cursor's SELECT");
            if (result_.scroll)
                return unsupported("a SCROLL cursor cannot be FOR UPDATE: declare one cursor for each");
            // The flag replaces the clause, which is cut from the SQL by the line below.
            result_.forUpdate = true;
            end = i;
            // Runs on the SELECT without its FOR clause, and records the table that positioned
            // statements will change.
            if (Status status = updatableTable(pos_, end); !status.ok()) return status.error();
            break;
        }
        // FOR READ ONLY and FOR FETCH ONLY are dropped when they end the statement. A FOR with
        // other words behind it ends no loop and stays in the SQL.
        if ((keywordAt(i + 1, "READ") || keywordAt(i + 1, "FETCH")) && keywordAt(i + 2, "ONLY") && i + 3 == tokens_.size()) {
            end = i;
            break;
        }
    }
    bool sawInto = false;
    // Starts at the query itself, so DECLARE ... FOR is not part of the SQL. INTO is refused,
    // since the variables belong to FETCH.
    if (Status status = buildSql(pos_, end, false, sawInto); !status.ok()) return status.error();
    // A host variable in the part that was cut off would never get a marker, so there must be
    // none.
    if (Status status = noReferences(end, "FOR READ ONLY"); !status.ok()) return status.error();
    result_.kind = StatementKind::DeclareCursor;
    return {};
}

// A cursor that positioned statements change rows through reads one table,
// row for row: SELECT [ALL] ... FROM table [[AS] alias] [WHERE ...] [ORDER BY ...].
Status Parser::updatableTable(std::size_t begin, std::size_t end) {
    auto refuse = [](std::string why) {
        return fail(codes::cursorNotUpdatable,
                    "a cursor FOR UPDATE reads one table row for row (SELECT ... FROM table [WHERE ...] "
                    "[ORDER BY ...]): " + why);
    };
    if (!keywordAt(begin, "SELECT")) return refuse("it must be a SELECT");
    // DISTINCT can stand only directly behind SELECT, so looking at that one token is enough.
    if (keywordAt(begin + 1, "DISTINCT")) return refuse("DISTINCT merges rows");
    int depth = 0;
    // 0 means no FROM yet; token 0 is the verb of the statement, so no real FROM has that index.
    std::size_t from = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')')) --depth;
        // Subqueries may group, join and aggregate as they like; what counts is the outer query
        // alone.
        if (depth != 0) continue;
        for (std::string_view word : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "JOIN", "LIMIT", "OFFSET",
                                      "WINDOW", "FETCH"})
            if (keywordAt(i, word)) return refuse(std::string(word) + " is not row for row");
        // Wants the name, a '(' right behind it and a place in front of FROM, so a column called
        // count is allowed and so is a subquery in WHERE that counts.
        for (std::string_view aggregate : {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT"})
            if (from == 0 && keywordAt(i, aggregate) && i + 1 < end && isSymbol(text_, tokens_[i + 1], '('))
                return refuse(std::string(aggregate) + " sums rows up");
        if (from == 0 && keywordAt(i, "FROM")) from = i;
        // In front of FROM a comma separates result columns and is fine.
        if (from != 0 && isSymbol(text_, tokens_[i], ',')) return refuse("it reads more than one table");
    }
    if (from == 0 || from + 1 >= end || !isName(tokens_[from + 1])) return refuse("FROM must name the table");
    std::size_t at = from + 1;
    result_.table = normalizedName(text_, tokens_[at++]);
    // With a schema in front, the last part replaces it: s.t is recorded as T.
    if (at + 1 < end && isSymbol(text_, tokens_[at], '.') && isName(tokens_[at + 1])) {
        result_.table = normalizedName(text_, tokens_[at + 1]);
        at += 2;
    }
    if (keywordAt(at, "AS")) ++at;
    // One name may follow as the alias, with or without AS. WHERE and ORDER are Words too, so they
    // are ruled out first.
    if (at < end && isName(tokens_[at]) && !keywordAt(at, "WHERE") && !keywordAt(at, "ORDER")) ++at;
    // A word left here is no alias and starts neither clause, so it makes the query more than one
    // plain table.
    if (at < end && !keywordAt(at, "WHERE") && !keywordAt(at, "ORDER"))
        return refuse("\"" + head(text_.substr(tokens_[at].offset)) + "\" follows the table");
    return {};
}

// UPDATE table SET column = ..., ... WHERE CURRENT OF cursor, and
// DELETE FROM table WHERE CURRENT OF cursor.  The SQL keeps the clause in a
// fixed form, for the run-time to put each backend's own condition in its
// place.
Verdict Parser::parsePositioned() {
    const std::size_t n = tokens_.size();
    // parseStatic has checked that the last four tokens are WHERE, CURRENT, OF and a name, and
    // that there are at least five, so the subtraction cannot wrap.
    const std::size_t where = n - 4;
    const bool update = keywordAt(0, "UPDATE");
    // The table is token 1 in UPDATE t and token 2 in DELETE FROM t. DELETE FROM t WHERE CURRENT
    // OF c has seven tokens, so `where` is 3.
    std::size_t at = update ? 1 : 2;
    if ((!update && !keywordAt(1, "FROM")) || at >= where || !isName(tokens_[at]))
        return syntax("write UPDATE table SET ... WHERE CURRENT OF cursor or DELETE FROM table WHERE CURRENT OF cursor");
    result_.table = normalizedName(text_, tokens_[at]);
    if (at + 2 < where && isSymbol(text_, tokens_[at + 1], '.') && isName(tokens_[at + 2]))
        result_.table = normalizedName(text_, tokens_[at + 2]);
    if (update) {
        int depth = 0;
        // True right behind SET or a top-level comma, the two spots where a column name may stand.
        bool expectColumn = false;
        for (std::size_t i = at + 1; i < where; ++i) {
            if (isSymbol(text_, tokens_[i], '(')) ++depth;
            if (isSymbol(text_, tokens_[i], ')')) --depth;
            // Commas between the arguments of a function are skipped: SET a = f(x, y), c = 1 gives
            // A and C.
            if (depth != 0) continue;
            if (keywordAt(i, "SET") || isSymbol(text_, tokens_[i], ',')) {
                expectColumn = true;
                continue;
            }
            if (expectColumn && isName(tokens_[i]) && i + 1 < where && isSymbol(text_, tokens_[i + 1], '='))
                result_.columns.push_back(normalizedName(text_, tokens_[i]));
            // Cleared by the first token after SET or the comma, so names on the right of the '='
            // are not recorded.
            expectColumn = false;
        }
        if (result_.columns.empty()) return syntax("a positioned UPDATE sets columns: UPDATE table SET column = ...");
    } else if (at + 1 != where) {
        // With DELETE the table's name must be followed directly by the WHERE.
        return syntax("write DELETE FROM table WHERE CURRENT OF cursor");
    }
    result_.name = normalizedName(text_, tokens_[n - 1]);
    bool sawInto = false;
    // Stops in front of WHERE, because the clause is appended below in one spelling, whatever
    // blanks and letter case the program used.
    if (Status status = buildSql(0, where, false, sawInto); !status.ok()) return status.error();
    result_.sql += " WHERE CURRENT OF " + result_.name;
    result_.kind = StatementKind::Positioned;
    return {};
}

// SAVEPOINT name, RELEASE [SAVEPOINT] name, ROLLBACK TO [SAVEPOINT] name:
// the SQL in the one form both backends take, the name as written.
Verdict Parser::parseSavepoint(StatementKind kind) {
    const bool create = kind == StatementKind::Savepoint;
    const std::string_view form = create ? "SAVEPOINT name"
                                  : kind == StatementKind::ReleaseSavepoint ? "RELEASE [SAVEPOINT] name"
                                                                            : "ROLLBACK TO [SAVEPOINT] name";
    // Searched from the start of the statement: a savepoint's name has to be written out, never
    // held in a variable.
    if (Status status = noReferences(0, form); !status.ok()) return status.error();
    // For SAVEPOINT s the verb itself was the word, so nothing is skipped there.
    if (!create) accept("SAVEPOINT");
    if (atEnd() || !isName(current())) return syntax(std::string(form.substr(0, form.find(' '))) +
                                                     " must be followed by a savepoint name: write " + std::string(form));
    // The spelling goes into the SQL and the folded form into the result: savepoint sp1 gives
    // SAVEPOINT sp1 and the name SP1.
    const std::string name(tokenText(text_, current()));
    result_.name = normalizedName(text_, tokens_[pos_++]);
    result_.sql = (create ? "SAVEPOINT " : kind == StatementKind::ReleaseSavepoint ? "RELEASE SAVEPOINT "
                                                                                  : "ROLLBACK TO SAVEPOINT ") + name;
    return done(kind, form);
}

// CALL procedure(argument, ...): each argument a host variable (with its
// indicator) or any other expression.
Verdict Parser::parseCall() {
    static constexpr std::string_view form = "CALL procedure(:a, :b, ...)";
    if (atEnd() || !isName(current())) return syntax("CALL must be followed by a procedure name: write " + std::string(form));
    result_.name = normalizedName(text_, tokens_[pos_++]);
    // A qualified name keeps its last part in the result; the SQL built below still holds the
    // whole of it.
    if (pos_ + 1 < tokens_.size() && isSymbol(text_, current(), '.') && isName(tokens_[pos_ + 1])) {
        result_.name = normalizedName(text_, tokens_[pos_ + 1]);
        pos_ += 2;
    }
    // The last token must be the ')' that closes the list, so nothing can follow the call and
    // `close` is known without counting.
    if (atEnd() || !isSymbol(text_, current(), '(') || !isSymbol(text_, tokens_.back(), ')'))
        return syntax("write " + std::string(form));
    const std::size_t close = tokens_.size() - 1;
    std::size_t at = ++pos_;
    int depth = 0;
    std::size_t argumentStart = at;
    // Called with the index just behind an argument; it records one entry in each list, so
    // argument k is entry k of both.
    auto endArgument = [&](std::size_t end) -> Status {
        if (end == argumentStart) return syntax("an argument of CALL is missing: write " + std::string(form));
        int ref = -1, indicator = -1;
        const std::size_t length = end - argumentStart;
        // Only a bare variable counts as one, with or without its indicator; :a + 1 is an
        // expression and gets -1. CALL p(:a :ia, 5) gives the references 0 and -1 and the
        // indicators 1 and -1.
        if (isRef(argumentStart) && (length == 1 || (length == 2 && isRef(argumentStart + 1)) ||
                                     (length == 3 && keywordAt(argumentStart + 1, "INDICATOR") && isRef(argumentStart + 2)))) {
            ref = refIndex_[argumentStart];
            // The indicator is the argument's last token, with the word INDICATOR or without it.
            if (length > 1) indicator = refIndex_[end - 1];
        }
        result_.argumentRefs.push_back(ref);
        result_.argumentIndicators.push_back(indicator);
        return {};
    };
    // Empty parentheses mean no argument at all; without this test the loop would report a missing
    // one.
    if (at != close) {
        // Runs up to and including the closing ')', which ends the last argument as a comma ends
        // the others. That token is kept out of the depth count.
        for (; at <= close; ++at) {
            if (at < close && isSymbol(text_, tokens_[at], '(')) ++depth;
            if (at < close && isSymbol(text_, tokens_[at], ')')) --depth;
            if (at == close || (depth == 0 && isSymbol(text_, tokens_[at], ','))) {
                if (Status status = endArgument(at); !status.ok()) return status.error();
                argumentStart = at + 1;
            }
        }
    }
    bool sawInto = false;
    // The whole call is written with markers, and here the references get their roles; the loop
    // above has only noted their numbers.
    if (Status status = buildSql(0, tokens_.size(), false, sawInto); !status.ok()) return status.error();
    result_.kind = StatementKind::Call;
    return {};
}

// A setting's name as SET, RESET and SHOW write it: a word, a quoted
// name, or two words with a dot between them (a setting of the program's
// own, such as myapp.mode).
Outcome<std::string> Parser::settingName(std::string_view what) {
    if (isRef(pos_)) return unsupported(std::string(what) + " names its setting as written, not in a host variable");
    if (atEnd() || !isName(current())) return syntax(std::string(what) + " must be followed by a setting's name");
    // An unquoted part keeps the letter case it was written in, unlike other names here, which are
    // folded to upper case.
    auto part = [&](const Token& token) {
        return token.kind == TokenKind::QuotedName ? normalizedName(text_, token) : std::string(tokenText(text_, token));
    };
    std::string setting = part(tokens_[pos_++]);
    if (!atEnd() && isSymbol(text_, current(), '.') && pos_ + 1 < tokens_.size() && isName(tokens_[pos_ + 1])) {
        setting += "." + part(tokens_[pos_ + 1]);
        pos_ += 2;
        // Marks a two-part name as a setting of the program's own.
        result_.customSetting = true;
    }
    // A quoted name may hold any character, and the name goes into SQL text that is put together
    // by hand, so quotes, backslashes and control characters are refused.
    for (char c : setting)
        if (c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return syntax("the setting's name " + setting + " holds a character no setting's name has");
    return setting;
}

// SET [SESSION | LOCAL] name {TO | =} {value, ... | DEFAULT | :v},
// SET [SESSION | LOCAL] TIME ZONE {value | LOCAL | DEFAULT | :v},
// SET [SESSION | LOCAL] TRANSACTION modes and SET SESSION CHARACTERISTICS
// AS TRANSACTION modes.  A literal value stays in the statement's text; a
// host variable's value is bound as a parameter.
Verdict Parser::parseSet() {
    static constexpr std::string_view form =
        "SET [SESSION | LOCAL] name {TO | =} {value | DEFAULT | :host-variable}";
    // The forms that start with SESSION and a second keyword are tested first, because the plain
    // SESSION taken further down would leave that keyword to be read as a setting.
    if (acceptSequence({"SESSION", "CHARACTERISTICS"})) {
        if (!acceptSequence({"AS", "TRANSACTION"}))
            return syntax("write SET SESSION CHARACTERISTICS AS TRANSACTION modes");
        return parseTransactionModes(true);
    }
    if (keywordAt(pos_, "SESSION") && keywordAt(pos_ + 1, "AUTHORIZATION"))
        return unsupported("SET SESSION AUTHORIZATION is not supported: connect as the user instead");
    // LOCAL is remembered; SESSION is taken and leaves no mark.
    if (accept("LOCAL")) result_.local = true;
    else accept("SESSION");
    if (accept("TRANSACTION")) {
        if (result_.local) return syntax("write SET TRANSACTION modes, without LOCAL: it is for one transaction anyway");
        return parseTransactionModes(false);
    }
    if (keywordAt(pos_, "ROLE") || keywordAt(pos_, "CONSTRAINTS"))
        return unsupported("SET " + normalizedName(text_, current()) + " is not supported; " + std::string(form) +
                           " is");
    // TIME ZONE is followed by its value directly, so the name and the TO or '=' are skipped for
    // it.
    const bool timeZone = acceptSequence({"TIME", "ZONE"});
    if (!timeZone) {
        Outcome<std::string> setting = settingName("SET");
        if (!setting.ok()) return setting.error();
        result_.setting = setting.value();
        if (!accept("TO")) {
            if (atEnd() || !isSymbol(text_, current(), '=')) return syntax("write " + std::string(form));
            ++pos_;
        }
    }
    if (atEnd()) return syntax("the value is missing: write " + std::string(form));
    if (isRef(pos_)) {
        // The variable holds the whole value (a list as its text), bound
        // as the one input; the name is tried with DEFAULT meanwhile.
        setRole(pos_++, RefRole::Input);
        // The variable must be the last token, so neither an indicator nor a second list value may
        // follow.
        if (!atEnd())
            return syntax("a host variable is the whole value of SET: write SET name TO :v, a list inside its text");
        // In this form `sql` stays unset: the setting's name, this flag and `local` describe the
        // statement.
        result_.valueFromVariable = true;
        if (timeZone) result_.setting = "TimeZone";
        // SET LOCAL work_mem TO :v is checked as SET LOCAL work_mem TO DEFAULT.
        result_.checkSql = std::string(result_.local ? "SET LOCAL " : "SET ") + result_.setting + " TO DEFAULT";
        result_.kind = StatementKind::Setting;
        return {};
    }
    // The value does not start with a variable, so one found later would be part of a longer
    // value, which cannot be bound.
    if (Status status = noReferences(pos_, "a SET's value beside other words: a host variable is the whole value");
        !status.ok())
        return status.error();
    bool sawInto = false;
    // With a written value the whole statement is the SQL, LOCAL or SESSION included, and it
    // serves for the check as well.
    if (Status status = buildSql(0, tokens_.size(), false, sawInto); !status.ok()) return status.error();
    result_.checkSql = result_.sql;
    result_.kind = StatementKind::Setting;
    return {};
}

// RESET name | ALL | TIME ZONE.
Verdict Parser::parseReset() {
    static constexpr std::string_view form = "RESET name | ALL | TIME ZONE";
    // ALL and TIME ZONE leave `setting` empty; a single setting fills it.
    if (!accept("ALL") && !acceptSequence({"TIME", "ZONE"})) {
        Outcome<std::string> setting = settingName("RESET");
        if (!setting.ok()) return setting.error();
        result_.setting = setting.value();
    }
    if (Status status = noReferences(0, form); !status.ok()) return status.error();
    if (!atEnd()) return syntax("unexpected \"" + head(text_.substr(current().offset)) + "\": write " + std::string(form));
    bool sawInto = false;
    // The statement is written again from its tokens, which folds its blanks; there are no
    // variables left to number.
    if (Status status = buildSql(0, tokens_.size(), false, sawInto); !status.ok()) return status.error();
    result_.checkSql = result_.sql;
    result_.kind = StatementKind::Setting;
    return {};
}

// SHOW name INTO :v [:i], also SHOW TIME ZONE and SHOW TRANSACTION
// ISOLATION LEVEL: the one row of the setting's value, as SELECT INTO.
Verdict Parser::parseShow() {
    static constexpr std::string_view form = "SHOW name INTO :host-variable";
    // Tested before the name is read, since ALL would otherwise pass as the name of a setting.
    if (keywordAt(pos_, "ALL"))
        return unsupported("SHOW ALL gives a row for each setting, which no INTO can hold: read them with a cursor "
                           "over SELECT name, setting FROM pg_settings");
    if (acceptSequence({"TIME", "ZONE"})) {
        // The spelling in several words is mapped to the one name the setting has, so both ways of
        // writing it give the same result.
        result_.setting = "TimeZone";
    } else if (acceptSequence({"TRANSACTION", "ISOLATION", "LEVEL"})) {
        result_.setting = "transaction_isolation";
    } else {
        Outcome<std::string> setting = settingName("SHOW");
        if (!setting.ok()) return setting.error();
        result_.setting = setting.value();
    }
    if (!keywordAt(pos_, "INTO") || !isRef(pos_ + 1)) return syntax("write " + std::string(form));
    // Kept so that the SQL can end in front of INTO: SHOW name INTO :v is sent as SHOW name.
    const std::size_t into = pos_;
    std::size_t next = pos_ + 1;
    // Gives the variables their output roles. buildSql never sees them, as its range stops at
    // INTO.
    Outcome<int> outputs = hostList(next, tokens_.size(), RefRole::Output, RefRole::OutputWithIndicator);
    if (!outputs.ok()) return outputs.error();
    pos_ = next;
    if (!atEnd()) return syntax("unexpected \"" + head(text_.substr(current().offset)) + "\": write " + std::string(form));
    bool sawInto = false;
    if (Status status = buildSql(0, into, false, sawInto); !status.ok()) return status.error();
    result_.kind = StatementKind::Show;
    return {};
}

// The modes of SET TRANSACTION and SET SESSION CHARACTERISTICS AS
// TRANSACTION, each at most once, with or without commas between them:
// ISOLATION LEVEL level, READ ONLY | READ WRITE, [NOT] DEFERRABLE.  `sql`
// lists them in that order, comma-separated.
Verdict Parser::parseTransactionModes(bool session) {
    static constexpr std::string_view form =
        "ISOLATION LEVEL {SERIALIZABLE | REPEATABLE READ | READ COMMITTED | READ UNCOMMITTED}, "
        "READ {ONLY | WRITE}, [NOT] DEFERRABLE";
    if (Status status = noReferences(0, "SET TRANSACTION"); !status.ok()) return status.error();
    if (keywordAt(pos_, "SNAPSHOT"))
        return unsupported("SET TRANSACTION SNAPSHOT is not supported: the run-time begins its transactions itself");
    std::string isolation, access, deferrable;
    // Fills an empty slot and refuses a full one, so READ ONLY, READ WRITE is an error rather than
    // the last one winning.
    auto once = [&](std::string& slot, std::string value) -> Status {
        if (!slot.empty()) return syntax("a transaction mode is given twice: " + slot + " and " + value);
        slot = std::move(value);
        return {};
    };
    while (!atEnd()) {
        Status status;
        if (acceptSequence({"ISOLATION", "LEVEL"})) {
            std::string level;
            // Each form is tried whole, so REPEATABLE without READ matches none and reaches the
            // message.
            if (accept("SERIALIZABLE")) level = "SERIALIZABLE";
            else if (acceptSequence({"REPEATABLE", "READ"})) level = "REPEATABLE READ";
            else if (acceptSequence({"READ", "COMMITTED"})) level = "READ COMMITTED";
            else if (acceptSequence({"READ", "UNCOMMITTED"})) level = "READ UNCOMMITTED";
            else return syntax("ISOLATION LEVEL takes SERIALIZABLE, REPEATABLE READ, READ COMMITTED or READ UNCOMMITTED");
            status = once(isolation, "ISOLATION LEVEL " + level);
        } else if (acceptSequence({"READ", "ONLY"})) {
            status = once(access, "READ ONLY");
        } else if (acceptSequence({"READ", "WRITE"})) {
            status = once(access, "READ WRITE");
        } else if (accept("DEFERRABLE")) {
            status = once(deferrable, "DEFERRABLE");
        } else if (acceptSequence({"NOT", "DEFERRABLE"})) {
            status = once(deferrable, "NOT DEFERRABLE");
        } else {
            return syntax("unexpected \"" + head(text_.substr(current().offset)) + "\": the modes are " +
                          std::string(form));
        }
        if (!status.ok()) return status.error();
        // The comma is optional, but once written it promises another mode.
        if (!atEnd() && isSymbol(text_, current(), ',')) {
            ++pos_;
            if (atEnd()) return syntax("a transaction mode is missing after the last ','");
        }
    }
    std::string modes;
    // READ ONLY, ISOLATION LEVEL SERIALIZABLE comes out as ISOLATION LEVEL SERIALIZABLE, READ
    // ONLY. Modes that were not given are left out with their comma.
    for (const std::string* mode : {&isolation, &access, &deferrable})
        if (!mode->empty()) modes += (modes.empty() ? "" : ", ") + *mode;
    if (modes.empty()) return syntax("a transaction mode is missing: " + std::string(form));
    // Holds the modes alone, without the words SET TRANSACTION; `sessionModes` tells which of the
    // two statements they came from.
    result_.sql = modes;
    result_.sessionModes = session;
    result_.kind = StatementKind::TransactionModes;
    return {};
}

// PREPARE TRANSACTION 'id', COMMIT PREPARED 'id', ROLLBACK PREPARED 'id':
// the identifier a literal, kept in `name` as its text.
Verdict Parser::parseTwoPhase(StatementKind kind) {
    const std::string words = kind == StatementKind::PrepareTransaction ? "PREPARE TRANSACTION"
                              : kind == StatementKind::CommitPrepared   ? "COMMIT PREPARED"
                                                                        : "ROLLBACK PREPARED";
    const std::string form = words + " 'identifier'";
    // Steps over the second word, TRANSACTION or PREPARED, which parse() has already tested.
    ++pos_;
    if (isRef(pos_)) return unsupported(words + " takes its identifier as a literal, not a host variable: write " + form);
    if (atEnd() || current().kind != TokenKind::String || pos_ + 1 != tokens_.size())
        return syntax("write " + form);
    std::string_view quoted = tokenText(text_, current());
    // Fewer than three characters are an empty literal. One that does not start with the quote
    // itself is refused too, because the loop below assumes the text begins at index 1.
    if (quoted.size() < 3 || quoted.front() != '\'')
        return syntax("the identifier of " + words + " is a literal that is not empty: write " + form);
    std::string id;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        id += quoted[i];
        // The test for i + 2 keeps the closing quote from being taken as the second half of a
        // pair.
        if (quoted[i] == '\'' && i + 2 < quoted.size() && quoted[i + 1] == '\'') ++i;
    }
    result_.name = id;
    // The SQL takes the literal as written, with its doubled quotes, while `name` holds the plain
    // text.
    result_.sql = words + " " + std::string(quoted);
    ++pos_;
    return done(kind, form);
}

// COPY table [(columns)] TO STDOUT [[WITH] options] and COPY (query) TO
// STDOUT [...]: the rows go to the program's standard output.
Verdict Parser::parseCopy() {
    static constexpr std::string_view form = "COPY table [(columns)] TO STDOUT [WITH (options)] or COPY (query) TO STDOUT";
    if (Status status = noReferences(0, "COPY, which the server runs without parameters"); !status.ok())
        return status.error();
    if (atEnd()) return syntax("write " + std::string(form));
    std::size_t direction = 0;
    int depth = 0;
    // Finds the first TO or FROM outside parentheses. In COPY (SELECT a FROM t) TO STDOUT the
    // inner FROM is at depth 1, so `direction` is the TO.
    for (std::size_t i = pos_; i < tokens_.size(); ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')')) --depth;
        if (depth == 0 && (keywordAt(i, "TO") || keywordAt(i, "FROM"))) {
            direction = i;
            break;
        }
    }
    // Index 0 is the verb COPY, so it can stand for not found.
    if (direction == 0) return syntax("write " + std::string(form));
    if (keywordAt(direction, "FROM"))
        return unsupported("COPY ... FROM is not supported: the program has no stream to give the server its rows; "
                           "insert them with INSERT");
    if (!keywordAt(direction + 1, "STDOUT"))
        return unsupported("COPY writes to the program's standard output only: write COPY ... TO STDOUT");
    // What the rows come from, checked as a query: the table's columns, or
    // the query in parentheses.
    if (isSymbol(text_, current(), '(')) {
        // The ')' must stand directly in front of TO, and may not be the same token as the '('.
        if (direction < pos_ + 2 || !isSymbol(text_, tokens_[direction - 1], ')'))
            return syntax("write " + std::string(form));
        const std::size_t from = tokens_[pos_ + 1].offset;
        const std::size_t to = tokens_[direction - 1].offset;
        // The text between the outer parentheses, exactly as written.
        result_.checkSql = std::string(text_.substr(from, to - from));
    } else {
        // Ends at the column list or, without one, at the direction; a schema in front of the
        // table is inside this range.
        std::size_t tableEnd = pos_;
        while (tableEnd < direction && !isSymbol(text_, tokens_[tableEnd], '(')) ++tableEnd;
        if (tableEnd == pos_) return syntax("write " + std::string(form));
        const std::size_t start = tokens_[pos_].offset;
        const std::size_t end = tokens_[tableEnd - 1].offset + tokens_[tableEnd - 1].length;
        std::string columns = "*";
        if (tableEnd < direction) {
            if (!isSymbol(text_, tokens_[direction - 1], ')')) return syntax("write " + std::string(form));
            const std::size_t open = tokens_[tableEnd].offset + 1;
            columns = std::string(text_.substr(open, tokens_[direction - 1].offset - open));
        }
        // COPY t (a, b) TO STDOUT is checked as SELECT a, b FROM t, and COPY t TO STDOUT as SELECT
        // * FROM t.
        result_.checkSql = "SELECT " + columns + " FROM " + std::string(text_.substr(start, end - start));
    }
    bool sawInto = false;
    // The SQL is the whole COPY with its options; the query made above serves for the check alone.
    if (Status status = buildSql(0, tokens_.size(), false, sawInto); !status.ok()) return status.error();
    result_.kind = StatementKind::CopyOut;
    return {};
}

Verdict Parser::parseConnect() {
    bool start = isKeyword(text_, tokens_[0], "START");
    // CONNECT RESET ends a connection, so it has the same kind as DISCONNECT.
    if (!start && accept("RESET")) return finish(StatementKind::Disconnect, "CONNECT RESET");
    if (start ? !acceptSequence({"USING", "DATABASE"}) : !accept("TO"))
        return start ? syntax("write START USING DATABASE database")
                     : unsupported("write CONNECT TO database [IN SHARE MODE | IN EXCLUSIVE MODE] or CONNECT RESET");
    // The database-name text spans the alias and AS name; a host variable
    // in it stands as the ':' the precompiler left of it, which the
    // run-time fills with the value the call before sqlestrd hands it.
    if (isRef(pos_)) {
        result_.place = Place{current().offset, current().length};
        heldValue(result_.aliasRef);
    } else {
        // A quoted name is no Word and is refused here.
        if (atEnd() || current().kind != TokenKind::Word)
            return syntax("CONNECT TO must be followed by a database name or a host variable that holds one");
        result_.place = Place{current().offset, current().length};
        ++pos_;
    }
    // A written AS name rides in the database-name text, which the
    // generated code declares between double quotes: a plain name only.
    if (!start && accept("AS")) {
        const bool plain = !atEnd() && current().kind == TokenKind::Word &&
                           std::all_of(text_.begin() + long(current().offset),
                                       text_.begin() + long(current().offset + current().length), [](char c) {
                                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                       });
        if (!plain && !isRef(pos_))
            return syntax(
                "CONNECT TO database AS must be followed by a connection name (letters, digits, _) or a "
                "host variable that holds one");
        // Done before the position moves on, as it needs the end of the name. In CONNECT TO sales
        // AS main the place starts at 11 with length 5 and grows to 13, covering sales AS main.
        result_.place.length = current().offset + current().length - result_.place.offset;
        if (plain) {
            // A written name is stored folded, while a variable leaves `connection` empty and sets
            // the reference.
            result_.connection = normalizedName(text_, current());
            ++pos_;
        } else {
            heldValue(result_.connectionRef);
        }
    }
    StatementKind kind = StatementKind::Connect;
    // IN SHARE MODE is taken and changes nothing, as it is what a plain CONNECT means here; IN
    // EXCLUSIVE MODE has a kind of its own.
    if (!start && acceptSequence({"IN", "EXCLUSIVE", "MODE"}))
        kind = StatementKind::ConnectExclusive;
    else if (!start)
        acceptSequence({"IN", "SHARE", "MODE"});
    // Tested by name so that the user learns why; the end test would call these words merely
    // unexpected.
    if (!start && (keywordAt(pos_, "USER") || keywordAt(pos_, "USING")))
        return unsupported("CONNECT with USER and a password is not supported; the alias says where the database is");
    // Looks for references behind the position only, since the database and the connection may
    // both have been given by variables.
    return finishNamed(kind, start ? "START USING DATABASE database"
                                   : "CONNECT TO database [AS connection] [IN SHARE MODE | IN EXCLUSIVE MODE]");
}

Verdict Parser::parseStatic(StatementKind kind) {
    const std::size_t n = tokens_.size();
    // The clause is looked for at the very end, so WHERE a = 1 AND CURRENT OF c does not come here
    // and is refused by the loop below.
    if (kind == StatementKind::Modify && n >= 5 && keywordAt(n - 4, "WHERE") && keywordAt(n - 3, "CURRENT") &&
        keywordAt(n - 2, "OF") && isName(tokens_[n - 1]) && (keywordAt(0, "UPDATE") || keywordAt(0, "DELETE")))
        return parsePositioned();
    for (std::size_t i = 0; i + 1 < tokens_.size(); ++i)
        if (keywordAt(i, "CURRENT") && keywordAt(i + 1, "OF"))
            return syntax("WHERE CURRENT OF cursor ends a positioned UPDATE or DELETE, and stands alone in its WHERE");
    // RETURNING at the top level makes a change give rows, which go into
    // the INTO list written after it (a WITH whose last statement is such
    // a change too).  Inside parentheses it belongs to a WITH's part.
    std::size_t returning = 0;
    // `depth` has no sign here, so a ')' without its partner must not count it below zero.
    for (std::size_t i = 0, depth = 0; i < n && returning == 0; ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')') && depth > 0) --depth;
        if (depth == 0 && keywordAt(i, "RETURNING")) returning = i;
    }
    // A RETURNING in a plain SELECT is not treated as the clause and goes through the ordinary
    // path.
    if (returning != 0 && (kind == StatementKind::Modify || (kind == StatementKind::Query && keywordAt(0, "WITH"))))
        return parseReturning(returning);
    bool sawInto = false;
    // INTO with variables is allowed for queries alone; in a change or a definition buildSql
    // reports it.
    if (Status status = buildSql(0, tokens_.size(), kind == StatementKind::Query, sawInto); !status.ok())
        return status.error();
    if (kind == StatementKind::Query && !sawInto) {
        if (keywordAt(0, "WITH")) {
            // A WITH that has no INTO is taken for one that ends in a change.
            kind = StatementKind::Modify;
        } else {
            return unsupported("a SELECT without INTO has nowhere to put its rows: write SELECT ... INTO :host-variables, "
                               "or declare a cursor");
        }
    }
    // The roles have one entry for each reference in the statement, so an empty list proves there
    // is none.
    if (kind == StatementKind::Definition && !result_.roles.empty())
        return unsupported("host variables cannot be used in " + normalizedName(text_, tokens_[0]) + " statements");
    result_.kind = kind;
    return {};
}

// INSERT, UPDATE, DELETE ... RETURNING expression, ... INTO :a [:ia], ...:
// the INTO list follows the RETURNING list and ends the statement; the
// section's SQL keeps the RETURNING list.
Verdict Parser::parseReturning(std::size_t returning) {
    static constexpr std::string_view form = "RETURNING expression, ... INTO :host-variable, ...";
    std::size_t into = 0;
    // The INTO of INSERT INTO t passes, because a name follows it; an INTO with a host variable in
    // front of RETURNING is misplaced.
    for (std::size_t i = 0, depth = 0; i < returning; ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')') && depth > 0) --depth;
        if (depth == 0 && keywordAt(i, "INTO") && isRef(i + 1))
            return syntax("the INTO list of a change follows its RETURNING list: write " + std::string(form));
    }
    // Stops at the first INTO at top level. What follows is not tested yet, so INTO without a
    // variable gets hostList's message.
    for (std::size_t i = returning + 1, depth = 0; i < tokens_.size() && into == 0; ++i) {
        if (isSymbol(text_, tokens_[i], '(')) ++depth;
        if (isSymbol(text_, tokens_[i], ')') && depth > 0) --depth;
        if (depth == 0 && keywordAt(i, "INTO")) into = i;
    }
    if (into == 0)
        return unsupported("the change returns rows but has no INTO list to put its row in: write " +
                           std::string(form));
    // The two words are neighbours, so there is no expression between them.
    if (into == returning + 1) return syntax("RETURNING names no expression before INTO: write " + std::string(form));
    std::size_t end = into + 1;
    Outcome<int> outputs = hostList(end, tokens_.size(), RefRole::Output, RefRole::OutputWithIndicator);
    if (!outputs.ok()) return outputs.error();
    // hostList stops at the first token it does not know, and nothing may be left there.
    if (end != tokens_.size())
        return syntax("unexpected \"" + head(text_.substr(tokens_[end].offset)) +
                      "\" after the INTO list: the INTO list of RETURNING ends the statement");
    bool sawInto = false;
    // INSERT INTO t VALUES (:a) RETURNING id INTO :b gives INSERT INTO t VALUES ($1) RETURNING id,
    // with the roles Input and Output.
    if (Status status = buildSql(0, into, false, sawInto); !status.ok()) return status.error();
    result_.kind = StatementKind::Modify;
    return {};
}

Verdict Parser::parseFetch() {
    // An orientation word that INTO or USING follows is the cursor's name.
    auto orientationAt = [&](std::string_view word) {
        // FETCH next INTO :v therefore reads from a cursor called NEXT, while FETCH NEXT c INTO :v
        // moves cursor c.
        return keywordAt(pos_, word) && !keywordAt(pos_ + 1, "INTO") && !keywordAt(pos_ + 1, "USING");
    };
    const std::pair<std::string_view, Orientation> words[] = {
        {"NEXT", Orientation::Next},   {"PRIOR", Orientation::Prior},       {"FIRST", Orientation::First},
        {"LAST", Orientation::Last},   {"ABSOLUTE", Orientation::Absolute}, {"RELATIVE", Orientation::Relative},
    };
    for (const auto& [word, orientation] : words) {
        if (!orientationAt(word)) continue;
        ++pos_;
        result_.orientation = orientation;
        // An explicit NEXT counts as no special move, the same as a FETCH without any orientation
        // word.
        result_.moves = orientation != Orientation::Next;
        break;
    }
    if (result_.orientation == Orientation::Absolute || result_.orientation == Orientation::Relative) {
        if (isRef(pos_)) {
            // No indicator is looked for: a second reference here would stand where the cursor's
            // name belongs and be refused.
            setRole(pos_++, RefRole::Input);
            result_.countFromVariable = true;
        } else {
            bool negative = false;
            if (!atEnd() && (isSymbol(text_, current(), '-') || isSymbol(text_, current(), '+'))) {
                negative = isSymbol(text_, current(), '-');
                ++pos_;
            }
            if (atEnd() || current().kind != TokenKind::Number)
                return syntax("ABSOLUTE and RELATIVE take a whole number or a host variable");
            std::string_view digits = tokenText(text_, current());
            int64_t value = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The number must be used up to its last character, so 1.5 and 1e3, each one Number to
            // the lexer, are refused, as is a value too large for 64 bits.
            if (error != std::errc() || end != digits.data() + digits.size())
                return syntax("ABSOLUTE and RELATIVE take a whole number of at most 18 digits, not " +
                              std::string(digits));
            result_.count = negative ? -value : value;
            ++pos_;
        }
    }
    // FROM and IN are both optional, and one of them at most is taken.
    if (!accept("FROM")) accept("IN");
    Outcome<std::string> cursor = name("FETCH");
    if (!cursor.ok()) return cursor.error();
    result_.name = cursor.value();
    // Looks for SQL behind either word before the plain forms below take INTO or USING as the
    // start of their own.
    if ((keywordAt(pos_, "INTO") || keywordAt(pos_, "USING")) && keywordAt(pos_ + 1, "SQL")) {
        ++pos_;
        Status status;
        // The word SQL without DESCRIPTOR makes this call return false and read nothing, and
        // done() then refuses the leftover words.
        if (sqlDescriptor(result_.descriptorOut, status) && !status.ok()) return status.error();
        return done(StatementKind::Fetch, "FETCH cursor INTO SQL DESCRIPTOR name");
    }
    if (acceptSequence({"USING", "DESCRIPTOR"})) {
        static constexpr std::string_view form = "FETCH cursor USING DESCRIPTOR :sqlda";
        if (Status status = sqldaReference(RefRole::Output, form); !status.ok()) return status.error();
        return done(StatementKind::Fetch, form);
    }
    if (!accept("INTO")) return syntax("write FETCH cursor INTO :host-variables or FETCH cursor USING DESCRIPTOR :sqlda");
    Outcome<int> outputs = hostList(pos_, tokens_.size(), RefRole::Output, RefRole::OutputWithIndicator);
    if (!outputs.ok()) return outputs.error();
    return done(StatementKind::Fetch, "FETCH cursor INTO :host-variables");
}

// A statement text written in the statement: 'text' with '' for a quote,
// or "text" with "" for a double quote.
bool Parser::literalText() {
    // A text in double quotes arrives as a quoted name, so both token kinds are accepted.
    if (atEnd() || (current().kind != TokenKind::String && current().kind != TokenKind::QuotedName)) return false;
    std::string_view written = tokenText(text_, current());
    const char quote = written.front();
    std::string text;
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        text += written[i];
        // Only the quote that opened the text is doubled inside it: in "it's ""x""" the single
        // quote is copied as it is.
        if (written[i] == quote && i + 2 < written.size() && written[i + 1] == quote) ++i;
    }
    result_.sql = std::move(text);
    // Tells a text found in the statement from one that a host variable will hold; `sql` then has
    // the text without quotes.
    result_.literalText = true;
    ++pos_;
    return true;
}

std::size_t Parser::prepareAsBody() const {
    // The shortest form has four tokens, as in PREPARE s AS COMMIT, so the token behind the name
    // can be read without another test.
    if (tokens_.size() < 4 || !keywordAt(0, "PREPARE") || (!isName(tokens_[1]) && !isRef(1))) return 0;
    std::size_t at = 2;
    if (isSymbol(text_, tokens_[at], '(')) {
        int depth = 0;
        for (; at < tokens_.size(); ++at) {
            if (isSymbol(text_, tokens_[at], '(')) ++depth;
            // `--depth` runs for ')' alone. A type such as numeric(10, 2) raises the depth to 2,
            // and its ')' does not end the list.
            if (isSymbol(text_, tokens_[at], ')') && --depth == 0) break;
        }
        ++at;
    }
    // PREPARE s (int) AS SELECT 1 gives 6, the index of SELECT. A list that is never closed leaves
    // `at` past the end, where keywordAt is false and the result 0.
    return keywordAt(at, "AS") && at + 1 < tokens_.size() ? at + 1 : 0;
}

Verdict Parser::parsePrepare() {
    static constexpr std::string_view form = "PREPARE statement FROM :host-variable | 'text'";
    Outcome<std::string> statement = statementName("PREPARE");
    if (!statement.ok()) return statement.error();
    result_.name = statement.value();
    // A '(' can only start a list of parameter types, so this form is chosen before AS has been
    // seen.
    if (keywordAt(pos_, "AS") || (!atEnd() && isSymbol(text_, current(), '('))) return parsePrepareAs();
    if (!accept("FROM")) return syntax("write " + std::string(form));
    if (literalText()) {
        if (result_.sql.find_first_not_of(" \t\n\r\v\f") == std::string::npos)
            return syntax("the text of PREPARE " + result_.name + " is empty");
        // Checks from the position on, since the statement's name may itself have been a host
        // variable.
        return finishNamed(StatementKind::Prepare, form);
    }
    if (!isRef(pos_)) return syntax("write " + std::string(form));
    // The variable holds SQL, not a value, and the role says so; an indicator behind it is refused
    // by done().
    setRole(pos_++, RefRole::StatementText);
    return done(StatementKind::Prepare, form);
}

// PREPARE s [(type, ...)] AS statement: the statement written in place,
// its values $1, $2, ... given by EXECUTE s (:a, :b) or USING.  Each typed
// parameter's $n becomes CAST($n AS type), so that the text prepares with
// the types written, as PostgreSQL's own PREPARE gives them.
Verdict Parser::parsePrepareAs() {
    static constexpr std::string_view form = "PREPARE statement [(type, ...)] AS statement";
    const std::string named = result_.name.empty() ? std::string("PREPARE :name") : "PREPARE " + result_.name;
    // Searched behind the name only, which may be a variable.
    if (Status status = noReferences(pos_, "PREPARE ... AS, whose statement takes its values as $1, $2, ... from "
                                           "EXECUTE");
        !status.ok())
        return status.error();
    std::vector<std::string> types;
    if (isSymbol(text_, current(), '(')) {
        std::size_t start = ++pos_;
        int depth = 0;
        for (;; ++pos_) {
            if (atEnd()) return syntax("the parameter types of " + named + " are not closed with ')': write " +
                                       std::string(form));
            // Worked out before the depth changes, so that the ')' of numeric(10, 2) is not taken
            // for the end of the list.
            const bool close = isSymbol(text_, current(), ')') && depth == 0;
            if (isSymbol(text_, current(), '(')) ++depth;
            else if (isSymbol(text_, current(), ')') && depth > 0) --depth;
            // A comma inside a type's own parentheses is skipped: (int, numeric(10, 2)) gives the
            // two types int and numeric(10, 2).
            if (!close && !(depth == 0 && isSymbol(text_, current(), ','))) continue;
            if (pos_ == start) return syntax("a parameter type is missing in " + named + " (...): write " +
                                             std::string(form));
            const std::size_t from = tokens_[start].offset;
            const std::size_t to = tokens_[pos_ - 1].offset + tokens_[pos_ - 1].length;
            types.emplace_back(text_.substr(from, to - from));
            start = pos_ + 1;
            if (close) break;
        }
        ++pos_;
    }
    if (!accept("AS") || atEnd()) return syntax("write " + std::string(form));
    std::string& sql = result_.sql;
    std::vector<bool> used(types.size(), false);
    // How far the source text has been copied. What lies between two parameters is taken over
    // unchanged, comments and blanks included.
    std::size_t copied = current().offset;
    for (std::size_t i = pos_; i < tokens_.size(); ++i) {
        if (isSymbol(text_, tokens_[i], '?'))
            return syntax("the statement of " + named + " AS numbers its values $1, $2, ...: write no ? in it");
        if (!isSymbol(text_, tokens_[i], '$') || i + 1 >= tokens_.size() || tokens_[i + 1].kind != TokenKind::Number ||
            tokens_[i + 1].spaceBefore)
            continue;
        const std::string_view digits = tokenText(text_, tokens_[i + 1]);
        std::size_t number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Parameters count from 1, and with a type list none may lie beyond it. Without a list,
        // any number from 1 up is accepted.
        if (error != std::errc() || end != digits.data() + digits.size() || number == 0 ||
            (!types.empty() && number > types.size()))
            return syntax("$" + std::string(digits) + " in " + named + " names no parameter: it has " +
                          std::to_string(types.size()) + " parameter type(s), for $1 to $" +
                          std::to_string(types.size()));
        // Nothing is copied in this case, so the text reaches the SQL in one piece behind the
        // loop, its $n untouched.
        if (types.empty()) continue;
        used[number - 1] = true;
        sql += text_.substr(copied, tokens_[i].offset - copied);
        // With the type int, SELECT a FROM t WHERE b = $1 becomes SELECT a FROM t WHERE b =
        // CAST($1 AS int).
        sql += "CAST($" + std::to_string(number) + " AS " + types[number - 1] + ")";
        copied = tokens_[i + 1].offset + tokens_[i + 1].length;
        // Skips the number, which has been written with its $.
        ++i;
    }
    // The rest behind the last replaced parameter, or the whole statement when none was replaced.
    sql += text_.substr(copied);
    while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back()))) sql.pop_back();
    for (std::size_t k = 0; k < used.size(); ++k)
        if (!used[k])
            return syntax("parameter $" + std::to_string(k + 1) + " (" + types[k] + ") of " + named +
                          " is not used in its statement: the values EXECUTE gives are those of the $n the "
                          "statement holds, so drop its type or use it");
    result_.literalText = true;
    result_.preparedAs = true;
    // The loop went through the tokens with its own index, so the position is moved to the end for
    // done() to accept.
    pos_ = tokens_.size();
    return done(StatementKind::Prepare, form);
}

Verdict Parser::parseExecute() {
    if (accept("IMMEDIATE")) {
        static constexpr std::string_view form = "EXECUTE IMMEDIATE :host-variable | 'text'";
        if (literalText()) {
            if (result_.sql.find_first_not_of(" \t\n\r\v\f") == std::string::npos)
                return syntax("the text of EXECUTE IMMEDIATE is empty");
            // An IMMEDIATE statement has no name and no values, so USING or a further variable
            // behind the text is refused.
            return finishNamed(StatementKind::ExecuteImmediate, form);
        }
        if (!isRef(pos_)) return syntax("write " + std::string(form));
        setRole(pos_++, RefRole::StatementText);
        return done(StatementKind::ExecuteImmediate, form);
    }
    Outcome<std::string> statement = statementName("EXECUTE");
    if (!statement.ok()) return statement.error();
    result_.name = statement.value();
    static constexpr std::string_view form =
        "EXECUTE statement [INTO :host-variables | INTO [SQL] DESCRIPTOR ...] [USING :host-variables and literals | USING "
        "[SQL] DESCRIPTOR ...], the two clauses in either order";
    // INTO and USING, each at most once, in either order.
    bool into = false, using_ = false;
    // EXECUTE s (:a, :b), as PostgreSQL writes it: the values, as USING
    // gives them.
    if (!atEnd() && isSymbol(text_, current(), '(')) {
        static constexpr std::string_view values = "EXECUTE statement (:host-variable, ...)";
        ++pos_;
        // Unlike USING, the values in parentheses may not be literals; this tests the first, and
        // hostList those behind a comma.
        if (!isRef(pos_))
            return unsupported("the values of EXECUTE " + (result_.name.empty() ? std::string(":name") : result_.name) +
                               " (...) are host variables: write " + std::string(values));
        Outcome<int> inputs = hostList(pos_, tokens_.size(), RefRole::Input, RefRole::InputWithIndicator);
        if (!inputs.ok()) return inputs.error();
        if (atEnd() || !isSymbol(text_, current(), ')')) return syntax("write " + std::string(values));
        ++pos_;
        // The values have now been given, so a USING after the parentheses counts as a second one.
        using_ = true;
    }
    for (;;) {
        if (!into && accept("INTO")) {
            into = true;
            Status status;
            if (sqlDescriptor(result_.descriptorOut, status)) {
                if (!status.ok()) return status.error();
            } else if (accept("DESCRIPTOR")) {
                if (Status sqlda = sqldaReference(RefRole::Output, form); !sqlda.ok()) return sqlda.error();
            } else {
                // Stops behind the last variable, where USING may follow. EXECUTE s INTO :a USING
                // :b gives the roles Output and Input.
                Outcome<int> outputs = hostList(pos_, tokens_.size(), RefRole::Output, RefRole::OutputWithIndicator);
                if (!outputs.ok()) return outputs.error();
            }
        } else if (!using_ && accept("USING")) {
            using_ = true;
            Status status;
            // When the descriptor words are there, their outcome is already in `status`, and
            // executeValues does not run.
            if (!sqlDescriptor(result_.descriptorIn, status)) status = executeValues(form);
            if (!status.ok()) return status.error();
        } else {
            break;
        }
    }
    return done(StatementKind::Execute, form);
}

Verdict Parser::parseDescribe() {
    static constexpr std::string_view form =
        "DESCRIBE [OUTPUT] statement INTO | USING [DESCRIPTOR] :sqlda, or DESCRIBE [INPUT | OUTPUT] statement "
        "INTO | USING SQL DESCRIPTOR name";
    result_.describeInput = accept("INPUT");
    // OUTPUT is what DESCRIBE means without either word, so it is taken and not recorded.
    if (!result_.describeInput) accept("OUTPUT");
    Outcome<std::string> statement = statementName("DESCRIBE");
    if (!statement.ok()) return statement.error();
    result_.name = statement.value();
    if (!accept("INTO") && !accept("USING")) return syntax("write " + std::string(form));
    Status status;
    // Has to be tried before the plain SQLDA, because DESCRIBE INPUT is possible in this form
    // alone.
    if (sqlDescriptor(result_.descriptorOut, status)) {
        if (!status.ok()) return status.error();
        return done(StatementKind::Describe, form);
    }
    if (result_.describeInput)
        return unsupported("DESCRIBE INPUT writes into an SQL descriptor: write DESCRIBE INPUT " + result_.name +
                           " USING SQL DESCRIPTOR name");
    accept("DESCRIPTOR");
    // INTO :da and USING DESCRIPTOR :da both arrive here; the SQLDA is written to, hence the
    // output role.
    if (Status sqlda = sqldaReference(RefRole::Output, form); !sqlda.ok()) return sqlda.error();
    return done(StatementKind::Describe, form);
}

}  // namespace

// Decides whether AT may stand in front of a statement. Kinds not listed give false, among them
// CALL and the savepoint statements, and parseAt then refuses them; a cursor's DECLARE is handled
// there before this is asked.
bool runsAtConnection(StatementKind kind) {
    switch (kind) {
    case StatementKind::Query:
    case StatementKind::Modify:
    case StatementKind::Definition:
    case StatementKind::Open:
    case StatementKind::Fetch:
    case StatementKind::Close:
    case StatementKind::Commit:
    case StatementKind::Rollback:
    case StatementKind::Prepare:
    case StatementKind::Execute:
    case StatementKind::ExecuteImmediate:
    case StatementKind::Describe:
    case StatementKind::Deallocate:
    case StatementKind::DeallocateAll:
    case StatementKind::Positioned:
    case StatementKind::Setting:
    case StatementKind::Show:
    case StatementKind::TransactionModes:
    case StatementKind::PrepareTransaction:
    case StatementKind::CommitPrepared:
    case StatementKind::RollbackPrepared:
    case StatementKind::CopyOut:
    // A descriptor belongs to the thread, not to a connection: AT on its
    // statements is accepted and changes nothing.
    case StatementKind::SqlDescriptor: return true;
    default: return false;
    }
}

namespace {

// AT connection <statement>: the statement parsed on its own, then given
// the connection.  Host-variable references keep their order: the two
// leading words hold none.
Outcome<ParsedStatement> parseAt(std::string_view text, const std::vector<Token>& tokens) {
    const bool held = tokens.size() >= 2 && tokens[1].kind == TokenKind::HostRef;
    if (tokens.size() < 2 || (!held && !isName(tokens[1])))
        return syntax("AT must be followed by a connection name, or a host variable that holds one, and a statement");
    if (tokens.size() < 3) return syntax("AT " + head(text.substr(tokens[1].offset)) + " names no statement to run");
    std::string connection = held ? std::string() : normalizedName(text, tokens[1]);
    // The rest is lexed and parsed afresh, so a FOR behind AT is handled by this call, and the
    // references in its result are numbered without the connection's.
    Outcome<ParsedStatement> parsed = parseStatement(text.substr(tokens[2].offset));
    if (!parsed.ok()) return parsed;
    // A statement name declared ahead belongs to no connection: its
    // statement is the one prepared where PREPARE runs.
    if (parsed->kind == StatementKind::DeclareStatement && !held) return parsed;
    // A cursor declared AT a connection is that connection's: its OPEN,
    // FETCH and CLOSE run there.  The DECLARE itself runs nothing, so no
    // variable could give the name.
    if (parsed->kind == StatementKind::DeclareCursor) {
        if (held)
            return syntax("AT :" + head(text.substr(tokens[1].offset + 1)) +
                          " DECLARE: a cursor's DECLARE runs nothing, so it takes the connection's name written, "
                          "not held in a host variable: write AT name DECLARE, or AT :name on its OPEN, FETCH and "
                          "CLOSE");
        parsed->connection = std::move(connection);
        return parsed;
    }
    // Asked only now, because the kind is known after the statement has been parsed; the
    // statement's own faults are thus reported first.
    if (!runsAtConnection(parsed->kind))
        return unsupported("AT names the connection of a statement that runs; \"" + head(text.substr(tokens[2].offset)) +
                           "\" is not one (WHENEVER, INCLUDE, CONNECT, a declare section and the like take no AT)");
    parsed->connection = std::move(connection);
    if (held) {
        // The name's reference comes first, before the statement's own.
        parsed->roles.insert(parsed->roles.begin(), RefRole::Input);
        parsed->sqlda.insert(parsed->sqlda.begin(), false);
        // The stored numbers move with the lists: in AT :c FOR :n INSERT ... the count's number
        // goes from 0 to 1. -1 means none and must stay.
        for (int* reference : {&parsed->connectionRef, &parsed->aliasRef, &parsed->forRef, &parsed->descriptorIn.ref,
                               &parsed->descriptorOut.ref, &parsed->statementRef})
            if (*reference >= 0) ++*reference;
        for (std::vector<int>* references : {&parsed->argumentRefs, &parsed->argumentIndicators})
            for (int& reference : *references)
                if (reference >= 0) ++reference;
        // Set after the shift, which would otherwise have raised it to 1.
        parsed->connectionRef = 0;
    }
    return parsed;
}

// FOR n <change>, FOR :n <change>: the change parsed on its own, then
// given the number of elements of its host arrays that it uses.  The
// count's reference comes first, before the change's own.
Outcome<ParsedStatement> parseFor(std::string_view text, const std::vector<Token>& tokens) {
    static constexpr std::string_view form = "FOR n INSERT ..., FOR :n UPDATE ... (or DELETE)";
    const bool held = tokens.size() >= 2 && tokens[1].kind == TokenKind::HostRef;
    if (tokens.size() < 3 || (!held && tokens[1].kind != TokenKind::Number))
        return syntax("FOR must be followed by a number of elements, or a host variable that holds one, and a change: "
                      "write " + std::string(form));
    Outcome<ParsedStatement> parsed = parseStatement(text.substr(tokens[2].offset));
    if (!parsed.ok()) return parsed;
    bool outputs = false;
    // A change that fills output variables gives rows back, and is told from a plain one by its
    // roles.
    for (RefRole role : parsed->roles) outputs = outputs || role == RefRole::Output || role == RefRole::OutputWithIndicator;
    // A positioned UPDATE or DELETE has a kind of its own and is refused here too, as is an AT
    // behind the FOR.
    if (parsed->kind != StatementKind::Modify || outputs || parsed->namesConnection())
        return unsupported("FOR limits the elements of host arrays an INSERT, UPDATE or DELETE takes; \"" +
                           head(text.substr(tokens[2].offset)) +
                           "\" is not one (a change with RETURNING ... INTO runs once; AT goes before FOR)");
    if (held) {
        // A plain change stores no reference numbers, so nothing has to be shifted, unlike in
        // parseAt.
        parsed->roles.insert(parsed->roles.begin(), RefRole::Input);
        parsed->sqlda.insert(parsed->sqlda.begin(), false);
        parsed->forRef = 0;
    } else {
        const std::string_view digits = text.substr(tokens[1].offset, tokens[1].length);
        // The lexer's Number may hold a dot or an exponent, so 2.5 and 1e3 are sorted out here.
        if (digits.find_first_not_of("0123456789") != std::string_view::npos)
            return syntax("FOR " + std::string(digits) + ": the number of elements is a whole number, from 1 up");
        // Kept as text; no conversion happens here that a long number could overflow.
        parsed->forRows = std::string(digits);
    }
    return parsed;
}

// A statement that lexed into tokens, parsed in its place in the outcome
// returned (one return of it, so no move of the statement).
Outcome<ParsedStatement> parseLexed(std::string_view text, const LexedText& lexed) {
    // The statement is built inside the outcome from the start, and the parser fills it in place;
    // a failure assigned later replaces it.
    Outcome<ParsedStatement> parsed(std::in_place);
    // Runs even after a lexing fault, on the tokens in front of it, because that is how a known
    // statement is told from an unknown one.
    Verdict verdict = Parser(text, lexed.tokens, *parsed).parse();
    if (lexed.error.empty()) {
        if (!verdict.ok()) parsed = std::move(verdict.error());
    } else if (verdict.ok() || verdict.error().sqlcode != codes::unsupportedStatement) {
        // A fault further on in the text only counts once the statement is
        // known: an unknown statement is reported as such.
        parsed = syntax("syntax error: " + lexed.error);
    } else {
        parsed = std::move(verdict.error());
    }
    return parsed;
}

}  // namespace

Outcome<ParsedStatement> parseStatement(std::string_view text) {
    LexedText lexed = lex(text);
    // AT and FOR are recognised as the first word only. Their handlers cut the text behind the
    // prefix and call this function again, so a lexing fault in the rest is found then.
    if (!lexed.tokens.empty() && lexed.tokens[0].kind == TokenKind::Word && isKeyword(text, lexed.tokens[0], "AT"))
        return parseAt(text, lexed.tokens);
    if (lexed.tokens.size() >= 2 && lexed.tokens[0].kind == TokenKind::Word && isKeyword(text, lexed.tokens[0], "FOR"))
        return parseFor(text, lexed.tokens);
    // With no token in front of the fault the parser could say no more than that the statement is
    // empty, which would hide the real cause.
    if (lexed.tokens.empty() && !lexed.error.empty()) return syntax("syntax error: " + lexed.error);
    return parseLexed(text, lexed);
}

}  // namespace vantor::services
