// Descriptors: the host variables that sqlaaloc and sqlasetv hand to the
// run-time for one statement, kept between calls so that a statement run
// again finds its descriptor allocated and only refreshes the addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace vantor::runtime {

// One host variable as sqlasetv describes it.
struct HostVariable {
    int16_t sqlType = 0;  // 0 until sqlasetv sets it
    uint16_t length = 0;
    void* address = nullptr;
    int16_t* indicator = nullptr;
};

struct Descriptor {
    std::vector<HostVariable> variables;
    // Set when a call described the descriptor in a way that cannot be
    // used (a bad count, index, type or address); sqlacall reports it.
    bool broken = false;
    bool allocated = false;
};

// True for the SQL types a host variable may have, with a length that fits
// the type: numbers have their sizes, texts any 16-bit length.
inline bool fitsHostType(int sqlType, int length) {
    switch (sqlType) {
    case 452: case 460: case 384: case 388: return length >= 0 && length <= 65535;
    case 480: return length == 4 || length == 8;
    case 496: return length == 4 || length == 8;  // int, long int
    case 500: return length == 2;
    default: return false;
    }
}

}  // namespace vantor::runtime
