// The SQL-descriptor statements as the parser reads them: ALLOCATE,
// DEALLOCATE, SET and GET DESCRIPTOR, and the descriptor name that other
// statements write after SQL DESCRIPTOR.  What a descriptor statement does
// goes to the run-time in its section, in the line form described in
// runtime/sql_descriptors.h.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "services/lexer.h"
#include "services/statement.h"

namespace vantor::services {

// The longest descriptor name, in bytes.
constexpr std::size_t maxDescriptorName = 128;

// True when the tokens begin ALLOCATE, DEALLOCATE, SET or GET DESCRIPTOR.
bool isDescriptorStatement(std::string_view text, const std::vector<Token>& tokens);

Outcome<ParsedStatement> parseDescriptorStatement(std::string_view text, const std::vector<Token>& tokens);

// The descriptor name at tokens[pos]: a literal, a name or a host
// variable (its reference's index among the statement's); `pos` moves
// past it.
Outcome<DescriptorName> descriptorNameAt(std::string_view text, const std::vector<Token>& tokens, std::size_t& pos);

}  // namespace vantor::services
