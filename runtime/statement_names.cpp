// Prepared statements found by name, for names held in host variables
// (PREPARE :name, EXECUTE :name, DECLARE c CURSOR FOR :name ...): a name
// finds the package's statement written with it, whatever the case of its
// letters, else one prepared under a held name before.
#include "interface/code_table.h"
#include "runtime/call.h"
#include "runtime/connection_calls.h"

namespace vantor::runtime {

namespace {

// Only the letters a to z are folded, whatever the locale; other bytes stay as they are, so "sel1"
// and "SEL1" share the key "SEL1".
std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}

}  // namespace

// Null means no entry has the name. An entry found may still hold no statement, as when its
// PREPARE failed or has not run; needsPrepared tells that apart.
SectionEntry* statementNamed(ProgramBinding& binding, const std::string& name) {
    if (!binding.writtenIndexed) {
        // The index is built on the first lookup and kept, so a section added later would not be
        // found by name.
        for (size_t i = 1; i < binding.sections.size(); ++i) {
            const db::Section* section = binding.sections[i].section;
            if (section != nullptr && section->kind == db::SectionKind::Dynamic)
                binding.writtenStatements.emplace(nameKey(section->cursorName), i);
        }
        binding.writtenIndexed = true;
    }
    const std::string key = nameKey(name);
    if (auto written = binding.writtenStatements.find(key); written != binding.writtenStatements.end())
        return &binding.sections[written->second];
    if (auto held = binding.heldStatements.find(key); held != binding.heldStatements.end()) return &held->second->entry;
    return nullptr;
}

// A name already known gets its old entry back, so preparing it again replaces the statement
// there.
SectionEntry& statementToPrepare(ProgramBinding& binding, const std::string& name, const db::Section& called) {
    if (SectionEntry* known = statementNamed(binding, name)) return *known;
    auto held = std::make_unique<HeldStatement>();
    held->section.kind = db::SectionKind::Dynamic;
    // Names prepared by one PREPARE share its number; prepare() adds cursorName to the key, so
    // section 7 gives "a" and "b" keys ending in _7_a and _7_b.
    held->section.number = called.number;
    held->section.sourceLine = called.sourceLine;
    held->section.statement = called.statement;
    held->section.cursorName = name;
    held->entry.section = &held->section;
    // Taken before the move empties `held`; the object itself stays where it is, so the reference
    // and entry.section hold.
    SectionEntry& entry = held->entry;
    binding.heldStatements.emplace(nameKey(name), std::move(held));
    return entry;
}

Outcome<std::string> takeStatementName(const Descriptor& given, Descriptor& rest) {
    return takeHeldName(given, rest, "a statement name", "statement");
}

Failure noStatementNamed(const std::string& name, const char* what) {
    return Failure{sqlcodes::statementNotPrepared, "",
                   "statement " + name + " is not prepared (" + what + "): no PREPARE made a statement of that name"};
}

// Statements are matched by address, so `statement` must be the binding's own entry, not a copy.
const SectionEntry* cursorOpenOver(const ProgramBinding& binding, const SectionEntry& statement) {
    for (const SectionEntry& entry : binding.sections)
        if (entry.cursor && entry.readsStatement == &statement) return &entry;
    return nullptr;
}

}  // namespace vantor::runtime
