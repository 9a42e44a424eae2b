// The names both sides of the benchmark store: made once, before timing.
#include <cstdio>
#include <string>
#include <vector>

#include "workload.h"

namespace {

const std::vector<std::string>& names() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 1000; ++i) {
            char text[21];
            std::snprintf(text, sizeof text, "name %03d", i);
            made.push_back(text);
        }
        return made;
    }();
    return table;
}

}  // namespace

extern "C" const char* benchName(int k) { return names()[size_t(k) % 1000].c_str(); }
