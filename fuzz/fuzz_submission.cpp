// libFuzzer target: the board server's reader of POST /api/runs bodies.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string why = fuzzchecks::submission({reinterpret_cast<const char*>(data), size});
    if (!why.empty()) {
        std::fprintf(stderr, "submission check failed: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
