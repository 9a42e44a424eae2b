// Host types against database types: which SQL types of host variables can
// hold a column of which kind, and how messages name both.
#pragma once

#include <cstdint>
#include <string>

#include "db/db.h"
#include "db/package.h"

namespace vantor::services {

namespace hostType {
constexpr uint16_t undeclared = 0;
constexpr uint16_t date = 384;
constexpr uint16_t time = 388;
constexpr uint16_t fixedChar = 452;
constexpr uint16_t nulTerminatedChar = 460;
constexpr uint16_t floating = 480;
constexpr uint16_t integer = 496;
constexpr uint16_t smallInteger = 500;
}  // namespace hostType

bool isKnownHostType(uint16_t sqlType);
bool isCharacterHostType(uint16_t sqlType);

// Whether a host variable of `sqlType` can take values of a column of
// `type`.  Numbers go into any numeric host type: a narrower one is
// accepted here and a value that does not fit is refused at run time.
// Character variables meet numbers both ways (as their exact text).
bool canHold(uint16_t sqlType, db::TypeClass type);
// The same for a host variable: a Boolean (fixed char of length 1, as the
// prologue types it) holds a number, as the run-time converts it.
bool canHold(const db::HostVariable& variable, db::TypeClass type);

// "int", "short", "double", "char[21]", "fixed char(20)", "IDate", ...
std::string hostTypeName(uint16_t sqlType, uint16_t length);
// What fits a column of the type, for a message: "an int, short or double".
std::string hostTypesFor(db::TypeClass type);

}  // namespace vantor::services
