// Programs: one record per precompiled program (per program identifier)
// that has started a statement, holding its name and consistency token and
// its descriptors.  Several precompiled programs may be linked into one
// executable; each keeps its own descriptor numbers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/descriptor.h"
#include "runtime/prepared_call.h"

namespace vantor::runtime {

struct Program {
    const void* idAddress = nullptr;  // where the generated code keeps the identifier
    unsigned char id[40] = {};
    bool validId = false;             // begins with "VP01"
    std::string name;                 // upper case, blanks removed
    std::string token;                // 16 hex digits
    size_t index = 0;                 // the program's number (programNumber), for per-connection tables
    std::vector<Descriptor> descriptors;  // by 16-bit descriptor id
    // What the last run of each section found, by section number.
    std::vector<PreparedCall> prepared;
    uint32_t preparedCount = 0;  // prepared.size(), read on every sqlacall
    std::string dynamicText;          // the text of the last sqlasets
    bool hasDynamicText = false;
    // The package's at-sections by section number, read from the first
    // package loaded on any connection (every database holds the same one
    // for one consistency token): which statements run on which connection.
    struct Route {
        bool at = false;  // false: the section is no at-section
        // The name is held in a host variable, the first of the call's
        // input descriptor, instead of written in `connection`.
        bool heldName = false;
        std::string connection;
        uint16_t target = 0;     // the section it runs; 0 none
    };
    std::vector<Route> routes;
    bool routesKnown = false;
    bool anyRoute = false;
    const Route* routeOf(int section) const {
        if (!anyRoute || unsigned(section) >= routes.size() || !routes[size_t(section)].at) return nullptr;
        return &routes[size_t(section)];
    }

    // The descriptor with this id, made on first use.
    Descriptor& descriptor(uint16_t sqldaId) {
        if (sqldaId >= descriptors.size()) descriptors.resize(size_t(sqldaId) + 1);
        return descriptors[sqldaId];
    }
    // The descriptor with this id if sqlaaloc made it, else null.
    // The descriptor with this id if it is allocated with this count, else null.
    // Runs for every descriptor of every statement: the bound is checked in
    // bytes, which needs no division by an entry's size as size() does.
    Descriptor* readyDescriptor(uint16_t sqldaId, int variableCount) {
        const size_t bytes = size_t(reinterpret_cast<const char*>(descriptors.data() + descriptors.size()) -
                                    reinterpret_cast<const char*>(descriptors.data()));
        if (size_t(sqldaId) * sizeof(Descriptor) >= bytes) return nullptr;
        Descriptor& descriptor = descriptors[sqldaId];
        if (!descriptor.allocated || descriptor.count != uint32_t(variableCount)) return nullptr;
        return &descriptor;
    }
    Descriptor* findDescriptor(uint16_t sqldaId) {
        if (sqldaId >= descriptors.size() || !descriptors[sqldaId].allocated) return nullptr;
        return &descriptors[sqldaId];
    }
};

// One number per program identifier (its 40 bytes), the same in every
// thread.
size_t programNumber(const unsigned char* id);

class ProgramRegistry {
public:
    // The program an identifier belongs to, registered on first sight.  A
    // program passes the same array every time, so the last one found is
    // tried first.
    Program& find(const void* idAddress) {
        if (Program* same = lastIf(idAddress)) return *same;
        return search(idAddress);
    }
    // The program found last, when it is this identifier's; else null.
    Program* lastIf(const void* idAddress) const {
        if (last_ != nullptr && last_->idAddress == idAddress && idAddress != nullptr && sameId(last_->id, idAddress))
            return last_;
        return nullptr;
    }

private:
    // The 40 bytes compared as five words: this runs at the start of every
    // statement.
    static uint64_t word(const void* bytes, size_t i) {
        uint64_t w;
        std::memcpy(&w, static_cast<const unsigned char*>(bytes) + 8 * i, sizeof w);
        return w;
    }
    static bool sameId(const unsigned char* known, const void* given) {
#if defined(__SSE2__)
        // Three 16-byte compares, the last overlapping the second by eight.
        const auto* g = static_cast<const unsigned char*>(given);
        auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(known), load(g)),
                                                         _mm_cmpeq_epi8(load(known + 16), load(g + 16))),
                                           _mm_cmpeq_epi8(load(known + 24), load(g + 24)));
        return _mm_movemask_epi8(same) == 0xFFFF;
#else
        return ((word(known, 0) ^ word(given, 0)) | (word(known, 1) ^ word(given, 1)) |
                (word(known, 2) ^ word(given, 2)) | (word(known, 3) ^ word(given, 3)) |
                (word(known, 4) ^ word(given, 4))) == 0;
#endif
    }

    // Out of line, so that the test above costs no more than it must.
    __attribute__((noinline)) Program& search(const void* idAddress);

    std::vector<std::unique_ptr<Program>> programs_;
    Program* last_ = nullptr;
};

}  // namespace vantor::runtime
