// The one way an sqlca is filled, by the services and by the run-time
// alike: a clean area (every field as a call that succeeded leaves it),
// then a failure's code, SQLSTATE and the start of its message.
#pragma once

#include <cstddef>
#include <string_view>

#include "interface/failure.h"
#include "interface/include/vantor/sqlca_record.h"

namespace vantor {

// sqlerrp of every area the services and the run-time fill: the product
// and the level of the record's use, so that a program can tell our areas
// from others.
inline constexpr char sqlcaProduct[] = "VANTOR01";
static_assert(sizeof sqlcaProduct == 9, "sqlerrp holds eight characters");

// The area of a call that succeeded: "SQLCA   ", its size, sqlerrp, blank
// warnings, SQLSTATE 00000, everything else zero.
struct sqlca cleanSqlca();

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary, so that a cut text never ends in half a UTF-8
// sequence.
std::size_t cutAtCharacter(std::string_view text, std::size_t limit);

// sqlerrmc and sqlerrml: the start of `message`, cut at a character
// boundary to fit the 70 bytes.
void putMessage(struct sqlca& ca, std::string_view message);

// A clean area holding the failure: its code, its SQLSTATE (the code's from
// the table when it has none of five characters) and the start of its
// message.
void putFailure(struct sqlca& ca, const Failure& failure);

}  // namespace vantor
