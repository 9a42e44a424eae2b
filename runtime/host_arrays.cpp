// Host arrays in the run-time: see host_arrays.h.
#include "runtime/host_arrays.h"

#include <algorithm>

#include "interface/code_table.h"
#include "runtime/include/sqlaprep.h"

namespace vantor::runtime {

// Records the shape of host arrays in a descriptor's variables, then checks that shape and words
// the refusals. describeArray fills in one variable through describe, and the nonzero stride it
// leaves is what isArray later tests. arrayRows reads those counts to settle how many rows one
// statement can move, while arraysRefused builds the failure for statements that take single
// variables. Both name the variable at fault through variableName.
void describeArray(DescribedVariable& v, int sqlType, int length, size_t elementSize, int traits, uint32_t elements,
                   uint32_t indicators) {
    // Taken before sqlType and length are adjusted below, since describe overwrites v.given with
    // the adjusted pair.
    const uint64_t given = DescribedVariable::givenWord(sqlType, length);
    const int kind = VANTOR_HOST_KIND(traits);
    // With 0 elements, a nonzero indicator count means a single variable; no indicators either
    // means an array of 0 elements, which arrayRows refuses.
    const bool array = elements != 0 || indicators == 0;
    if (array && (kind == VANTOR_HOST_CHAR || kind == VANTOR_HOST_BYTES)) {
        // An array of strings: the declaration registered the number of
        // elements as its length (or nothing, for the base name that the
        // services map), so each element is the char[n] the type says.
        if (sqlType == 0) sqlType = 460;
        // For char names[100][21] the length becomes 21, not the dimension 100.
        length = int(elementSize);
    }
    describe(v, sqlType, length, elementSize, traits);
    // These assignments must follow describe, which rewrites object and given and zeroes the three
    // counts.
    v.given = given;
    v.object |= DescribedVariable::arrayMark;
    v.elements = array ? elements : 0;
    v.stride = array ? uint32_t(elementSize) : 0;
    v.indicators = indicators;
}

// Falls back to a position counted from 1, so index 0 without a known name gives "input variable
// 1".
std::string variableName(const std::vector<db::HostVariable>& known, size_t index, bool input) {
    if (index < known.size() && !known[index].name.empty()) return known[index].name;
    return std::string(input ? "input " : "output ") + "variable " + std::to_string(index + 1);
}

Outcome<uint32_t> arrayRows(const Descriptor& descriptor, const std::vector<db::HostVariable>& known, bool input,
                            const std::string& where) {
    auto refused = [&](size_t i, const std::string& why) {
        return Failure{sqlcodes::hostArrayMisuse, "",
                       where + ": host variable " + variableName(known, i, input) + " " + why};
    };
    // Stands for no limit yet; an empty descriptor leaves it unchanged and the result is 0.
    uint32_t rows = UINT32_MAX;
    size_t firstArray = descriptor.count;
    for (size_t i = 0; i < descriptor.count; ++i)
        if (isArray(descriptor.variables[i])) {
            firstArray = i;
            break;
        }
    for (size_t i = 0; i < descriptor.count; ++i) {
        const DescribedVariable& v = descriptor.variables[i];
        if (!isArray(v)) {
            if (v.indicators != 0)
                return refused(i, "is a single variable with an array of indicators: give it a single short");
            return refused(i, "is a single variable among the host arrays of " +
                                  (firstArray < descriptor.count ? variableName(known, firstArray, input) : std::string("the statement")) +
                                  ": make every variable of the list an array, or none");
        }
        if (v.elements == 0) return refused(i, "is an array of 0 elements: it has no room for a row");
        if (v.indicator != nullptr && v.indicators == 0)
            return refused(i, "is an array with a single indicator: give it an array of shorts as its indicator");
        // Arrays of 100 and 50 elements, the second with 20 indicators, give 20 rows.
        rows = std::min(rows, v.elements);
        if (v.indicators != 0) rows = std::min(rows, v.indicators);
    }
    return rows == UINT32_MAX ? 0 : rows;
}

Failure arraysRefused(const Descriptor& descriptor, const std::vector<db::HostVariable>& known, bool input,
                      const std::string& where, const char* why) {
    size_t i = 0;
    // Stops at the last variable even if none matches, so i stays a valid index in a descriptor
    // that isn't empty.
    while (i + 1 < descriptor.count && !isArray(descriptor.variables[i]) && descriptor.variables[i].indicators == 0)
        ++i;
    return Failure{sqlcodes::hostArrayMisuse, "",
                   where + ": host variable " + variableName(known, i, input) +
                       " is a host array (or has an array of indicators), and " + why};
}

}  // namespace vantor::runtime
