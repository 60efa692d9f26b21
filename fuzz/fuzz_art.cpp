// libFuzzer target: an art file, checked, parsed and drawn as the game draws sprites.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string why = fuzzchecks::art({reinterpret_cast<const char*>(data), size});
    if (!why.empty()) {
        std::fprintf(stderr, "art check failed: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
