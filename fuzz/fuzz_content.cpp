// libFuzzer target: one content file (its first byte picks scene, template, anim or sound) read
// in the context of the game's content; a scene that loads is also built and run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzchecks::ContentBench bench(ZUNDO_SOURCE_DIR "/content");
    const std::string why = fuzzchecks::contentFile(bench, {reinterpret_cast<const char*>(data), size});
    if (!why.empty()) {
        std::fprintf(stderr, "content check failed: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
