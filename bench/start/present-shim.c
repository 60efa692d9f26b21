// LD_PRELOAD shim for bench/window-start.sh: at the end of the first SDL_RenderPresent it writes
// the milliseconds since ZUNDO_START_NS (nanoseconds of CLOCK_REALTIME, `date +%s%N`, taken
// by the script just before it started the program) to the file named by ZUNDO_PRESENT_OUT, then lets the program go on.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;

void SDL_RenderPresent(SDL_Renderer* r) {
    static void (*real)(SDL_Renderer*) = 0;
    static int presented = 0;
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(r);
    if (presented++) return;
    const char* start = getenv("ZUNDO_START_NS");
    const char* out = getenv("ZUNDO_PRESENT_OUT");
    if (!start || !out) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - strtod(start, 0)) / 1e6;
    FILE* f = fopen(out, "w");
    if (f) {
        fprintf(f, "%.1f\n", ms);
        fclose(f);
    }
}
