// Column type classes for SQLite, whose columns have a declared type but no
// enforced one.
#include "db/sqlite_types.h"

#include <cctype>
#include <string>

namespace vantor::db::sqlite {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

TypeClass typeClassOf(std::string_view declaredType) {
    std::string upper;
    upper.reserve(declaredType.size());
    for (char c : declaredType) upper += char(std::toupper(static_cast<unsigned char>(c)));
    const auto begin = upper.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return TypeClass::Unknown;

    // The first word decides for the named kinds: "TIME WITH TIME ZONE" is a
    // time, "TIMESTAMP(6)" a timestamp.
    const auto end = upper.find_first_of(" \t\r\n(", begin);
    const std::string_view word = std::string_view(upper).substr(begin, end == std::string::npos ? end : end - begin);
    if (word == "DATE") return TypeClass::Date;
    if (word == "TIME") return TypeClass::Time;
    if (word == "TIMESTAMP" || word == "DATETIME") return TypeClass::Timestamp;
    if (word == "BOOLEAN" || word == "BOOL") return TypeClass::Boolean;
    // PostgreSQL's name, so that one schema script serves both backends.
    if (word == "BYTEA") return TypeClass::Blob;

    // SQLite's own order: INT first, so "CHARINT" is an integer.
    if (contains(upper, "INT")) return TypeClass::Integer;
    if (contains(upper, "CHAR") || contains(upper, "CLOB") || contains(upper, "TEXT")) return TypeClass::Text;
    if (contains(upper, "BLOB")) return TypeClass::Blob;
    if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) return TypeClass::Real;
    return TypeClass::Numeric;
}

}  // namespace vantor::db::sqlite
