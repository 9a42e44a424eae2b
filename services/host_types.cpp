// Host types against database types: see host_types.h.
#include "services/host_types.h"

namespace vantor::services {

bool isKnownHostType(uint16_t sqlType) {
    switch (sqlType) {
    case hostType::undeclared:
    case hostType::date:
    case hostType::time:
    case hostType::fixedChar:
    case hostType::nulTerminatedChar:
    case hostType::floating:
    case hostType::integer:
    case hostType::smallInteger: return true;
    default: return false;
    }
}

bool isCharacterHostType(uint16_t sqlType) {
    return sqlType == hostType::fixedChar || sqlType == hostType::nulTerminatedChar;
}

namespace {
bool isNumericHostType(uint16_t sqlType) {
    return sqlType == hostType::floating || sqlType == hostType::integer || sqlType == hostType::smallInteger;
}
}  // namespace

bool canHold(uint16_t sqlType, db::TypeClass type) {
    using db::TypeClass;
    switch (type) {
    case TypeClass::Unknown: return true;
    // A character variable takes a number as its exact text, and gives
    // one that the run-time checks is a number: the only exact way to carry
    // a DECIMAL(31,2).
    case TypeClass::Integer:
    case TypeClass::Real:
    case TypeClass::Numeric: return isNumericHostType(sqlType) || isCharacterHostType(sqlType);
    case TypeClass::Boolean: return isNumericHostType(sqlType) || isCharacterHostType(sqlType);
    // SQLite keeps dates and times as text, so a date or time host variable
    // may read a text column.
    case TypeClass::Text: return isCharacterHostType(sqlType) || sqlType == hostType::date || sqlType == hostType::time;
    case TypeClass::Date: return isCharacterHostType(sqlType) || sqlType == hostType::date;
    case TypeClass::Time: return isCharacterHostType(sqlType) || sqlType == hostType::time;
    case TypeClass::Timestamp:
    case TypeClass::Blob: return isCharacterHostType(sqlType);
    }
    return true;
}

bool canHold(const db::HostVariable& variable, db::TypeClass type) {
    // A Boolean (one fixed character) holds a whole number, not a fraction.
    if (variable.sqlType == hostType::fixedChar && variable.length == 1) {
        if (type == db::TypeClass::Integer || type == db::TypeClass::Boolean) return true;
        if (type == db::TypeClass::Real || type == db::TypeClass::Numeric) return false;
    }
    return canHold(variable.sqlType, type);
}

std::string hostTypeName(uint16_t sqlType, uint16_t length) {
    switch (sqlType) {
    case hostType::undeclared: return "undeclared";
    case hostType::date: return "IDate";
    case hostType::time: return "ITime";
    case hostType::fixedChar: return "fixed char(" + std::to_string(length) + ")";
    case hostType::nulTerminatedChar: return "char[" + std::to_string(length) + "]";
    case hostType::floating: return length == 4 ? "float" : "double";
    case hostType::integer: return length == 8 ? "long int" : "int";
    case hostType::smallInteger: return "short";
    default: return "SQL type " + std::to_string(sqlType);
    }
}

std::string hostTypesFor(db::TypeClass type) {
    using db::TypeClass;
    switch (type) {
    case TypeClass::Integer:
    case TypeClass::Real:
    case TypeClass::Numeric: return "an int, short, double or a char array";
    case TypeClass::Date: return "an IDate or a char array";
    case TypeClass::Time: return "an ITime or a char array";
    default: return "a char array";
    }
}

}  // namespace vantor::services
