// Deciding which cursors block without a K option: see cursor_blocking.h.
//
// Every name a statement holds (words, quoted names, string literals, which
// SQLite takes as names in places, and SQLite's [name] and `name`) is a
// name the statement may read; the names after INTO, UPDATE and DELETE FROM
// are the tables it writes.  Names are compared by their lower-case ASCII
// spelling whatever their schema or quotes, so two objects of one name
// count as one.  Every approximation here errs towards not blocking: a word
// that is no table only makes the rule stricter.
#include "services/cursor_blocking.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "services/lexer.h"

namespace vantor::services {

namespace {

using Names = std::unordered_set<std::string>;

std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Every name met, folded, each once and numbered.
class NameTable {
public:
    NameTable() {
        for (const char* word : {"into", "update", "only", "or", "delete", "from"}) number(word);
    }
    // The numbers of the words the write rule looks for.
    static constexpr uint32_t into = 0, update = 1, only = 2, orWord = 3, deleteWord = 4, from = 5;

    uint32_t number(std::string_view name) {
        key_.assign(name);
        for (char& c : key_)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        auto found = numbers_.find(key_);
        if (found != numbers_.end()) return found->second;
        numbers_.emplace(key_, uint32_t(names_.size()));
        names_.push_back(key_);
        return uint32_t(names_.size() - 1);
    }
    const std::string& name(uint32_t number) const { return names_[number]; }
    const std::vector<std::string>& all() const { return names_; }

private:
    std::unordered_map<std::string, uint32_t> numbers_;
    std::vector<std::string> names_;
    std::string key_;
};

// What a statement text names, as numbers of the name table.
struct Named {
    bool lexed = false;
    std::vector<uint32_t> all;      // every name, in text order
    std::vector<uint32_t> written;  // the names after INTO, UPDATE and DELETE FROM
};

Named namesIn(std::string_view text, NameTable& table) {
    Named named;
    LexedText lexed = lex(text);
    if (!lexed.error.empty()) return named;
    // Per token: its name's number, or none (a symbol, a number, a
    // reference), and whether it is an unquoted word.
    constexpr uint32_t none = UINT32_MAX;
    struct Item {
        uint32_t name = none;
        bool word = false;
        char symbol = 0;
    };
    std::vector<Item> items;
    items.reserve(lexed.tokens.size());
    std::string unquoted;
    std::size_t skipUntil = 0;
    for (const Token& token : lexed.tokens) {
        if (token.offset < skipUntil) continue;
        Item& item = items.emplace_back();
        const std::string_view raw = tokenText(text, token);
        switch (token.kind) {
        case TokenKind::Word:
            item.name = table.number(raw);
            item.word = true;
            break;
        case TokenKind::QuotedName: item.name = table.number(normalizedName(text, token)); break;
        case TokenKind::String:
            unquoted.clear();
            for (std::size_t k = 1; k + 1 < raw.size(); ++k) {
                unquoted += raw[k];
                if (raw[k] == '\'') ++k;
            }
            item.name = table.number(unquoted);
            break;
        case TokenKind::Symbol: {
            const char c = raw[0];
            const char close = c == '[' ? ']' : c == '`' ? '`' : 0;
            const std::size_t end = close != 0 ? text.find(close, token.offset + 1) : std::string_view::npos;
            if (end != std::string_view::npos) {
                item.name = table.number(text.substr(token.offset + 1, end - token.offset - 1));
                skipUntil = end + 1;
            } else {
                item.symbol = c;
            }
            break;
        }
        default: break;
        }
    }
    auto isWord = [&](std::size_t i, uint32_t word) {
        return i < items.size() && items[i].word && items[i].name == word;
    };
    // The last part of a name written with its schema (s.t, "s"."t").
    auto qualifiedName = [&](std::size_t i) {
        if (i >= items.size() || items[i].name == none) return;
        while (i + 2 < items.size() && items[i + 1].symbol == '.' && items[i + 2].name != none) i += 2;
        named.written.push_back(items[i].name);
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == none) continue;
        named.all.push_back(items[i].name);
        if (!items[i].word) continue;
        if (isWord(i, NameTable::into)) {
            qualifiedName(i + 1);
        } else if (isWord(i, NameTable::update)) {
            std::size_t at = i + 1;
            if (isWord(at, NameTable::only)) ++at;
            if (isWord(at, NameTable::orWord)) at += 2;  // SQLite's UPDATE OR REPLACE t
            qualifiedName(at);
        } else if (isWord(i, NameTable::deleteWord) && isWord(i + 1, NameTable::from)) {
            qualifiedName(isWord(i + 2, NameTable::only) ? i + 3 : i + 2);
        }
    }
    named.lexed = true;
    return named;
}

struct Relation {
    bool view = false;
    // A write to it may write tables no statement names: triggers, rules,
    // a foreign table, a virtual table.
    bool hidesWrites = false;
    std::string definition;  // a view's query
};

// What the catalog says of the names asked for, gathered over the
// questions: a database that answers for every name at once is asked once.
class Catalog {
public:
    explicit Catalog(db::Connection& connection) : connection_(connection) {}

    // Looks up the names not asked for before; false when the catalog
    // cannot be read (or a name cannot be asked for).
    bool lookUp(const std::vector<std::string>& names) {
        if (complete_) return true;
        std::vector<std::string> fresh;
        for (const std::string& name : names)
            if (asked_.insert(name).second) fresh.push_back(name);
        if (fresh.empty()) return true;
        auto facts = connection_.describeNames(fresh);
        if (!facts.ok()) return false;
        complete_ = facts->complete;
        for (db::CatalogFacts::Relation& found : facts->relations) {
            Relation& relation = relations_[found.name];
            relation.view = relation.view || found.view;
            relation.hidesWrites = relation.hidesWrites || found.hidesWrites;
            if (found.view) relation.definition.append(found.definition).append(" ");
        }
        for (db::CatalogFacts::Link& link : facts->cascades) cascades_.emplace(std::move(link.from), std::move(link.to));
        for (const db::CatalogFacts::Link& link : facts->inheritance) {
            relatives_.emplace(link.from, link.to);
            relatives_.emplace(link.to, link.from);
        }
        for (db::CatalogFacts::Function& function : facts->volatileFunctions) {
            volatile_.insert(function.name);
            if (function.own) ownVolatile_.insert(std::move(function.name));
        }
        return true;
    }

    const Relation* relation(const std::string& name) const {
        auto found = relations_.find(name);
        return found != relations_.end() ? &found->second : nullptr;
    }
    // The tables a write to `name` writes besides: the foreign keys whose
    // action it runs, and its inheritance relatives (children, partitions
    // and parents).
    std::vector<std::string> alsoWritten(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto* edges : {&cascades_, &relatives_})
            for (auto [at, end] = edges->equal_range(name); at != end; ++at) out.push_back(at->second);
        return out;
    }
    std::vector<std::string> relatives(const std::string& name) const {
        std::vector<std::string> out;
        for (auto [at, end] = relatives_.equal_range(name); at != end; ++at) out.push_back(at->second);
        return out;
    }
    bool isVolatileFunction(const std::string& name) const { return volatile_.count(name) > 0; }
    bool isOwnVolatileFunction(const std::string& name) const { return ownVolatile_.count(name) > 0; }

private:
    db::Connection& connection_;
    bool complete_ = false;
    Names asked_;
    std::unordered_map<std::string, Relation> relations_;
    std::unordered_multimap<std::string, std::string> cascades_, relatives_;
    Names volatile_, ownVolatile_;
};

// Whether a statement of this kind may write a table without naming it.
bool writesUnnamed(db::SectionKind kind) {
    return kind == db::SectionKind::Definition || kind == db::SectionKind::Dynamic ||
           kind == db::SectionKind::Immediate || kind == db::SectionKind::Call;
}

}  // namespace

std::vector<uint16_t> blockingCursors(db::Connection& connection, const db::SectionSource& sections) {
    // One pass over the sections.  Each distinct text is read once: a
    // program repeats its statements.  Where the database holds functions
    // of its own every statement's names are looked up, as a volatile one
    // may write anything wherever it is called; elsewhere only those of
    // the writes and the cursors.
    const bool everyStatement = connection.holdsFunctions();
    NameTable table;
    std::unordered_map<std::string, uint32_t> textNumbers;
    std::vector<Named> texts;
    std::unordered_set<uint32_t> writes;  // texts of statements that write
    // A program may declare thousands of cursors: a candidate is kept as
    // its section's place and number and its text's number, its name read
    // again where needed.
    struct Candidate {
        uint32_t index;
        uint16_t number;
        uint32_t text;
    };
    std::vector<Candidate> candidates;
    Names positioned;
    db::Section room;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const db::Section& section = sections.read(index, room);
        if (writesUnnamed(section.kind)) return {};
        if (section.kind == db::SectionKind::Positioned) positioned.insert(folded(section.cursorName));
        // A cursor FOR UPDATE locks its rows; the positioned statements
        // over it are the writes.
        const bool write = !section.readOnly && section.kind != db::SectionKind::UpdateCursor;
        const bool candidate = section.kind == db::SectionKind::Cursor && section.readOnly;
        if (!write && !candidate && !everyStatement) continue;
        auto at = textNumbers.find(section.sql);
        if (at == textNumbers.end()) {
            texts.push_back(namesIn(section.sql, table));
            if (!texts.back().lexed) return {};
            at = textNumbers.emplace(section.sql, uint32_t(texts.size() - 1)).first;
        }
        if (write) writes.insert(at->second);
        if (candidate) candidates.push_back({uint32_t(index), section.number, at->second});
    }
    if (candidates.empty()) return {};

    Catalog catalog(connection);
    if (!catalog.lookUp(table.all())) return {};
    for (const std::string& name : table.all())
        if (catalog.isOwnVolatileFunction(name)) return {};

    // The tables the program writes, and those written with them.  A write
    // whose table is not found, or is a view, or hides writes, may change
    // any table.
    Names written;
    std::vector<std::string> queue;
    for (uint32_t text : writes) {
        bool found = false;
        for (uint32_t name : texts[text].written)
            if (catalog.relation(table.name(name)) != nullptr) {
                found = true;
                queue.push_back(table.name(name));
            }
        if (!found) return {};
    }
    while (!queue.empty()) {
        std::string name = std::move(queue.back());
        queue.pop_back();
        if (!written.insert(name).second) continue;
        const Relation* relation = catalog.relation(name);
        if (relation == nullptr) continue;  // in a schema of the system's own
        if (relation->view || relation->hidesWrites) return {};
        std::vector<std::string> also = catalog.alsoWritten(name);
        if (!catalog.lookUp(also)) return {};
        queue.insert(queue.end(), also.begin(), also.end());
    }

    // A cursor blocks when nothing it reads, through views and inheritance,
    // is written.  The answer is the same for every cursor over one text.
    std::unordered_map<uint32_t, bool> safeTexts;
    std::vector<uint16_t> blocking;
    for (const Candidate& cursor : candidates) {
        if (!positioned.empty() &&
            positioned.count(folded(sections.read(cursor.index, room).cursorName)) > 0)
            continue;
        auto [known, added] = safeTexts.emplace(cursor.text, true);
        bool& safe = known->second;
        if (added) {
            Names reads;
            std::vector<std::string> pending;
            for (uint32_t name : texts[cursor.text].all) pending.push_back(table.name(name));
            while (safe && !pending.empty()) {
                std::string name = std::move(pending.back());
                pending.pop_back();
                if (!reads.insert(name).second) continue;
                // Run ahead of the program, a volatile function would run
                // before its time and could see rows written after the OPEN.
                if (catalog.isVolatileFunction(name)) safe = false;
                const Relation* relation = catalog.relation(name);
                if (relation == nullptr) continue;
                if (written.count(name) > 0) safe = false;
                std::vector<std::string> more = catalog.relatives(name);
                if (relation->view) {
                    Named definition = namesIn(relation->definition, table);
                    if (!definition.lexed) safe = false;
                    for (uint32_t number : definition.all) more.push_back(table.name(number));
                }
                // Asked for together: one question per view, not per name.
                if (!catalog.lookUp(more)) return {};
                pending.insert(pending.end(), more.begin(), more.end());
            }
        }
        if (safe) blocking.push_back(cursor.number);
    }
    return blocking;
}

}  // namespace vantor::services
