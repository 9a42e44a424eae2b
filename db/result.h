// Errors as values: what the database layer returns instead of throwing, so
// that nothing throws through the C calls of the services and the run-time.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

// The one result type of the database layer, the services and the run-time:
// a value or the error that stopped it (Result), or only the error (Status).
// Both must be looked at; a result thrown away is a failure nobody saw.
// Each layer names its own error record: db::Error here, the services' and
// the run-time's Failure.
namespace vantor {

template <class E>
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(E error) : error_(std::move(error)) {}
    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return *error_; }
    E& error() { return *error_; }

private:
    std::optional<E> error_;
};

template <class T, class E>
class [[nodiscard]] Result {
public:
    // The value moved or copied once, straight into its place: a large
    // record (a parsed statement) taken by value would be moved twice.
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    // A value made in place, to be filled where it stands.
    explicit Result(std::in_place_t) : state_(std::in_place_index<0>) {}
    Result(E error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(state_); }
    Status<E> status() const { return ok() ? Status<E>() : Status<E>(error()); }

private:
    std::variant<T, E> state_;
};

}  // namespace vantor

namespace vantor::db {

// The kinds of failure callers react to differently; each maps to one
// sqlcode (db/error_sqlcode.h).  The backend's own SQLSTATE and words are kept.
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

using Status = vantor::Status<Error>;
template <class T>
using Result = vantor::Result<T, Error>;

}  // namespace vantor::db
