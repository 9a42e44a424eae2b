// Failures as values inside the services: an sqlcode, its SQLSTATE and a
// message that names the object and says what to do.  They become the
// sqlca of the call at the C boundary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vantor::services {

struct Failure {
    int32_t sqlcode = 0;
    std::string sqlstate;  // five characters
    std::string message;
};

// The SQLSTATE the services give their own failures of each code.
std::string sqlstateFor(int32_t sqlcode);

inline Failure fail(int32_t sqlcode, std::string message) {
    return Failure{sqlcode, sqlstateFor(sqlcode), std::move(message)};
}

// A value or the failure that stopped it.
template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::move(value)) {}
    Outcome(Failure failure) : state_(std::move(failure)) {}
    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace vantor::services
