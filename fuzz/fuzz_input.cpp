// libFuzzer target: the input-script reader, and the frames a script that reads plays.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string why = fuzzchecks::inputScript({reinterpret_cast<const char*>(data), size});
    if (!why.empty()) {
        std::fprintf(stderr, "input-script check failed: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
