// The host variables of the run-time calls harness, shared by the program
// that stores its package and the calls that use it.
#pragma once

#include <cstddef>

namespace fuzz {

// The pool of host variables.  Storage is as large as the declaration
// would make it (the character types hold their NUL too).
struct PoolVariable {
    const char* name;
    int sqlType;
    int length;
    std::size_t storage;
};
inline const PoolVariable pool[] = {
    {"a", 496, 4, 4},        {"name", 460, 21, 21},  {"price", 480, 8, 8}, {"d", 384, 10, 11},
    {"tm", 388, 8, 9},       {"ind", 500, 2, 2},     {"stmt", 460, 200, 200}, {"fc", 452, 10, 11},
    {"flag", 452, 1, 4},     {"small", 500, 2, 2},   {"f4", 480, 4, 4},     {"one", 460, 1, 1},
    {"big", 496, 8, 8},
};
inline constexpr std::size_t poolSize = sizeof pool / sizeof pool[0];
// The SQLDA pointer the statements name as :da, declared outside any
// declare section: registered without a type, with the ID after the pool's.
inline constexpr const char* sqldaName = "da";
inline constexpr int sqldaId = int(poolSize) + 1;
// Stores the package of the harness's program in the database SAMPLE
// through the five service calls, fills the 40-byte programId and returns
// the highest section number; aborts when the services refuse it.
unsigned storeCallsPackage(unsigned char* programId);

}  // namespace fuzz
