// Host arrays in the run-time: the one place that knows "this host
// variable is an array of N elements of this form, `stride` bytes apart,
// with an indicator per element or none", for the statements that read
// rows into arrays and for those that will take values from them.
//
// The generated call hands the run-time `&ids`, whose C++ type (`int
// (*)[100]`, `char (*)[100][21]`) the overloads of sqlaprep.h turn into one
// element's size and traits and the number of elements
// (vantor_sqlasetv_array).  The declaration's type and length are those of
// the registered name: 496 with the dimension as length for `int ids[100]`,
// and nothing at all (0, 0) for `names` of `char names[100][21]`, which the
// services map to the array of strings registered as «names[21]»; the real
// type decides (docs/host-arrays.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/package.h"

#include "runtime/descriptor.h"
#include "runtime/report.h"

namespace vantor::runtime {

// Describes a host array's element form and its shape: `elementSize` and
// `traits` are one element's, `elements` their number (0 for a single
// variable that has an array of indicators), `indicators` the shorts of an
// array of indicators (0: one short, or none).
void describeArray(DescribedVariable& variable, int sqlType, int length, size_t elementSize, int traits,
                   uint32_t elements, uint32_t indicators);

// A host array (whatever its number of elements), as opposed to a single
// variable.
inline bool isArray(const DescribedVariable& v) { return v.stride != 0; }

// Element `i` of a host array as a single variable, for the general
// conversions.
inline DescribedVariable elementOf(const DescribedVariable& v, uint32_t i) {
    DescribedVariable element = v;
    element.address = static_cast<char*>(v.address) + size_t(v.stride) * i;
    if (v.indicator != nullptr && v.indicators != 0) element.indicator = v.indicator + i;
    element.elements = 0;
    element.stride = 0;
    element.indicators = 0;
    return element;
}

// The rows the host arrays of a descriptor take in one statement: the
// smallest of its arrays and arrays of indicators.  Refused, naming the
// variable (as `names` lists the statement's variables): arrays mixed with
// single variables, an array of 0 elements, a single indicator for an
// array or an array of indicators for a single variable.  `known` are the
// section's variables of that direction, for their names.
Outcome<uint32_t> arrayRows(const Descriptor& descriptor, const std::vector<db::HostVariable>& known, bool input,
                            const std::string& where);

// The name of the descriptor's variable `index` for a message, as the
// section knows it.
std::string variableName(const std::vector<db::HostVariable>& known, size_t index, bool input);

// Host arrays where the statement takes single variables: names the first
// and says `why`.
__attribute__((cold)) Failure arraysRefused(const Descriptor& descriptor, const std::vector<db::HostVariable>& known,
                                            bool input, const std::string& where, const char* why);

}  // namespace vantor::runtime
