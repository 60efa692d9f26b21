// The save's lock in the browser. The store takes an flock() on "progress.json.lock" so that a
// second copy of the game reads the save but never writes it (two copies writing would lose one
// copy's progress). Emscripten's flock() pretends to succeed, and two tabs of the page do share
// one IndexedDB: the page asks for the Web Lock "zundo-save" before main() instead (pre.js) and
// this flock() answers from it: taken by another tab, the store plays on and saves nothing.
#include <emscripten.h>
#include <errno.h>
#include <sys/file.h>

namespace {

// 1 when another tab of the game holds the save.
EM_JS(int, zundo_save_in_use, (), { return Module.zundo.saveInUse ? 1 : 0; });

}  // namespace

extern "C" int flock(int, int operation) {
    if ((operation & (LOCK_EX | LOCK_SH)) && zundo_save_in_use()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return 0;
}
