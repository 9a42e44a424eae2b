// Placeholder for the services until they are built: every call fails.
#include <cstring>

#include "compile/services.h"

namespace {
// Stands in for the precompiler services: four of the entry points go through this helper, which
// clears the whole sqlca, so nothing from an earlier call remains, then sets the code and returns
// -1. The message call alone returns 0, with a fixed text.
int fail(struct sqlca* ca) {
    std::memset(ca, 0, sizeof *ca);
    ca->sqlcode = -901;
    return -1;
}
}  // namespace

extern "C" int sqlainit(uint16_t*, const char*, uint16_t*, const char*, uint16_t*, const char*, uint16_t*,
                        const char*, OptionArray*, unsigned char*, void*, struct sqlca* ca) { return fail(ca); }
extern "C" int sqlaahvr(uint16_t*, const char*, uint16_t*, uint16_t*, int32_t*, uint16_t*, void*,
                        struct sqlca* ca) { return fail(ca); }
extern "C" int sqlacmpl(uint16_t*, const char*, uint32_t*, TaskArray*, TokenArray*, uint16_t*, uint16_t*,
                        unsigned char*, unsigned char*, unsigned char*, void*, struct sqlca* ca) { return fail(ca); }
extern "C" int sqlafini(uint16_t*, void*, struct sqlca* ca) { return fail(ca); }
extern "C" int sqlaintp_api(char* buffer, int bufferSize, int, const char*, struct sqlca*) {
    // strncpy writes no terminator when it truncates, hence the explicit zero: a bufferSize of 9
    // yields "services". A size of zero or less leaves the buffer untouched.
    if (bufferSize > 0) std::strncpy(buffer, "services not built", std::size_t(bufferSize) - 1), buffer[bufferSize - 1] = 0;
    return 0;
}
