// The names of the section kinds, as the package tables and the bind file
// spell them: one table, so that a new kind is named in one place and both
// stores read what the other wrote.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "db/package.h"

namespace vantor::db {

inline constexpr std::array<std::pair<SectionKind, std::string_view>, 23> sectionKindNames{{
    {SectionKind::Query, "query"},
    {SectionKind::Modify, "modify"},
    {SectionKind::Definition, "definition"},
    {SectionKind::Cursor, "cursor"},
    {SectionKind::Dynamic, "dynamic"},
    {SectionKind::Immediate, "immediate"},
    {SectionKind::UpdateCursor, "update-cursor"},
    {SectionKind::Positioned, "positioned"},
    {SectionKind::ScrollCursor, "scroll-cursor"},
    {SectionKind::ScrollFetch, "scroll-fetch"},
    {SectionKind::Savepoint, "savepoint"},
    {SectionKind::At, "at"},
    {SectionKind::Call, "call"},
    {SectionKind::Setting, "setting"},
    {SectionKind::TransactionModes, "transaction-modes"},
    {SectionKind::TwoPhase, "two-phase"},
    {SectionKind::CopyOut, "copy-out"},
    {SectionKind::PreparedText, "prepared-text"},
    {SectionKind::PreparedValues, "prepared-values"},
    {SectionKind::SqlDescriptor, "sql-descriptor"},
    {SectionKind::DescriptorUse, "descriptor-use"},
    {SectionKind::DynamicCursor, "dynamic-cursor"},
    {SectionKind::HeldStatement, "held-statement"},
}};

// A kind outside the table (none is) is written as a definition.
inline std::string_view sectionKindName(SectionKind kind) {
    for (const auto& [k, name] : sectionKindNames)
        if (k == kind) return name;
    return "definition";
}

inline std::optional<SectionKind> sectionKindNamed(std::string_view name) {
    for (const auto& [kind, n] : sectionKindNames)
        if (n == name) return kind;
    return std::nullopt;
}

}  // namespace vantor::db
