// Errors as values: what the database layer returns instead of throwing, so
// that nothing throws through the C calls of the services and the run-time.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vantor::db {

// The kinds of failure callers react to differently; each maps to one
// sqlcode (sqlcodes.h).  The backend's own SQLSTATE and words are kept.
enum class ErrorKind {
    Syntax,
    UnknownTable,
    UnknownColumn,
    Constraint,
    DatabaseMissing,  // the alias names no existing database
    ConnectionLost,
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string sqlstate;  // five characters
    std::string message;   // the database's own message
};

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<1>(state_); }
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> state_;
};

}  // namespace vantor::db
