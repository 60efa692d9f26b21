// SDL2_mixer: 44100 Hz mono (SDL spreads it to the device), one channel per player, one-shots on
// the free channels.
#include "platform/backend/sdl/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

namespace {

constexpr int kRate = 44100;
constexpr int kPlayerChannels = 16;   // reserved: each player that plays holds one
constexpr int kOneShotChannels = 16;  // shared by every one-shot

// Clips are rendered off the main thread: addClip keeps the recipe, and warm() (called by the
// window once its first frame is up) starts a few workers that render every clip, longest first,
// so the start is not held up by ~0.15 s of synthesis and no clip is rendered in play. A clip
// wanted before a worker has done it is rendered right there on the main thread, or waited for
// when a worker has it in hand: it plays at once and exactly as it would have.
// The browser has one thread: there warm() opens the device, and the page calls renderSome()
// between its frames, a few milliseconds of work at a go (no frame waits on it, nothing blocks
// the page for long), longest clip first; a clip wanted before then is finished on the spot.
// Opens the device: no format changes allowed, SDL converts to the device, so our chunks are
// always S16 mono (every recipe is mono: half the memory of the same samples twice over).
bool openDevice(std::string* why) {
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 1, 1024, nullptr, 0) != 0) {
        if (why) *why = Mix_GetError();
        return false;
    }
    Mix_AllocateChannels(kPlayerChannels + kOneShotChannels);
    Mix_ReserveChannels(kPlayerChannels);
    return true;
}

class MixerAudio final : public AudioBackend {
public:
    MixerAudio() : owner_(kPlayerChannels, nullptr) {}
    ~MixerAudio() override {
        {
            std::lock_guard<std::mutex> l(lock_);
            stop_ = true;
            quitting_.store(true);
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();  // each drops the clip in hand at its next part
        Mix_HaltChannel(-1);
        for (auto& c : clips_)
            if (c->chunk) Mix_FreeChunk(c->chunk);
        if (open_) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void opened() { open_ = true; }  // the device is open

    int addClip(const SoundRecipe& r) override {
        auto c = std::make_unique<Clip>();
        c->name = r.name;
        c->loop = r.loop;
        c->recipe = r;
        for (const SoundPart& p : r.parts) c->length = std::max(c->length, double(p.start) + double(p.duration));
        int id;
        {
            std::lock_guard<std::mutex> l(lock_);
            clips_.push_back(std::move(c));
            id = static_cast<int>(clips_.size()) - 1;
        }
        byName_[r.name] = id;
        changed_.notify_all();
        return id;
    }
    void warm() override {
#if defined(__EMSCRIPTEN__)
        if (warming_) return;
        warming_ = true;
        std::string why;
        open_ = openDevice(&why);
        if (open_) {
            Mix_MasterVolume(muted_ ? 0 : MIX_MAX_VOLUME);
        } else {
            failed_ = true;
            std::fprintf(stderr, "zundo: no sound in this browser (%s); playing without sound\n",
                         why.empty() ? "unknown reason" : why.c_str());
        }
        return;
#endif
        std::lock_guard<std::mutex> l(lock_);
        if (warming_ || stop_) return;
        warming_ = true;
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    }
    int clipId(const std::string& name) const override {
        auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }
    void play(AudioPlayer& p) override {
        if (!p.enabled || !open_) return;
        Clip* c = ready(p.clip);
        if (!c || !c->chunk) return;
        const int ch = channelFor(p);
        Mix_HaltChannel(ch);
        Mix_Volume(ch, toMix(p.volume));
        Mix_PlayChannel(ch, c->chunk, (p.loop || c->loop) ? -1 : 0);
    }
    void stop(AudioPlayer& p) override {
        if (open_ && owns(p)) Mix_HaltChannel(p.channel);
    }
    void oneShot(AudioPlayer& p, const SoundClip& clip, float volume) override {
        if (!p.enabled || !open_) return;
        Clip* c = ready(clip);
        if (!c || !c->chunk) return;
        const int ch = Mix_PlayChannel(-1, c->chunk, 0);  // -1 picks a free unreserved channel
        if (ch >= 0) Mix_Volume(ch, toMix(volume * p.volume));
    }
    void setVolume(AudioPlayer& p, float v) override {
        if (open_ && owns(p)) Mix_Volume(p.channel, toMix(v));
    }
    bool isPlaying(const AudioPlayer& p) const override { return open_ && owns(p) && Mix_Playing(p.channel) != 0; }
    void setMuted(bool m) override {
        muted_ = m;
        if (open_) Mix_MasterVolume(m ? 0 : MIX_MAX_VOLUME);
    }
    bool muted() const override { return muted_; }
    bool hasDevice() const override { return !failed_; }

private:
    enum State { kWaiting, kRendering, kDone };
    struct Clip {
        std::string name;
        bool loop = false;
        double length = 0;             // seconds, for the workers' order
        SoundRecipe recipe;            // until rendered
        std::unique_ptr<SoundSynthesis> partly;  // the browser's render in progress, if any
        std::vector<short> samples;    // mono; the chunk points into it
        Mix_Chunk* chunk = nullptr;    // made on the main thread when first played
        State state = kWaiting;        // under lock_
    };

    void render(Clip& c) {
        if (c.partly) {
            while (!c.partly->run(1L << 20)) {}
            c.samples = c.partly->take();
            c.partly.reset();
        } else {
            c.samples = synthesize(c.recipe, kRate, &quitting_);
        }
        c.recipe = SoundRecipe{};
    }

    // About `ms` of the longest clip not yet done (the one begun first); true while some are left.
    bool renderSome(double ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
        for (;;) {
            Clip* next = nullptr;
            {
                std::lock_guard<std::mutex> l(lock_);
                for (auto& c : clips_) {
                    if (c->state != kWaiting) continue;
                    if (c->partly) {
                        next = c.get();
                        break;
                    }
                    if (!next || c->length > next->length) next = c.get();
                }
            }
            if (!next) return false;
            if (!next->partly) next->partly = std::make_unique<SoundSynthesis>(next->recipe, kRate);
            while (!next->partly->run(2048) && std::chrono::steady_clock::now() < until) {}
            if (next->partly->done()) {
                std::lock_guard<std::mutex> l(lock_);
                next->samples = next->partly->take();
                next->partly.reset();
                next->recipe = SoundRecipe{};
                next->state = kDone;
            }
            if (std::chrono::steady_clock::now() >= until) return true;
        }
    }

    // A worker: the longest clip nobody has taken, until every clip is done or the mixer goes.
    void work() {
        std::unique_lock<std::mutex> l(lock_);
        for (;;) {
            Clip* next = nullptr;
            for (auto& c : clips_)
                if (c->state == kWaiting && (!next || c->length > next->length)) next = c.get();
            if (stop_) return;
            if (!next) {
                changed_.wait(l);
                continue;
            }
            next->state = kRendering;
            l.unlock();
            render(*next);
            l.lock();
            next->state = kDone;
            changed_.notify_all();
            bool busy = false;
            for (auto& c : clips_) busy = busy || c->state != kDone;
            if (!busy && !trimmed_) {
                // Every clip is done: what the rendering left free in the workers' heaps goes
                // back to the system (tens of MB of mixing buffers otherwise stay resident).
                trimmed_ = true;
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
            }
        }
    }

    // The clip, rendered (here if nobody has started it, else once its worker is done), with
    // its chunk; null for no clip.
    Clip* ready(const SoundClip& sc) {
        int id = sc.id;
        if (id < 0 && !sc.name.empty()) id = clipId(sc.name);
        std::unique_lock<std::mutex> l(lock_);
        if (id < 0 || id >= static_cast<int>(clips_.size())) return nullptr;
        Clip& c = *clips_[static_cast<size_t>(id)];
        if (c.state == kWaiting) {
            c.state = kRendering;
            l.unlock();
            render(c);
            l.lock();
            c.state = kDone;
            changed_.notify_all();
        }
        changed_.wait(l, [&] { return c.state == kDone; });
        l.unlock();
        if (!c.chunk && !c.samples.empty())
            c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                        static_cast<Uint32>(c.samples.size() * sizeof(short)));
        return &c;
    }

    static int toMix(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

    bool owns(const AudioPlayer& p) const {
        return p.channel >= 0 && p.channel < kPlayerChannels && owner_[static_cast<size_t>(p.channel)] == &p;
    }
    // The player's own channel; a new player takes a silent one, or the next in turn when all sound.
    int channelFor(AudioPlayer& p) {
        if (owns(p)) return p.channel;
        int ch = -1;
        for (int k = 0; k < kPlayerChannels && ch < 0; ++k) {
            const int c = (next_ + k) % kPlayerChannels;
            if (!Mix_Playing(c)) ch = c;
        }
        if (ch < 0) ch = next_;
        next_ = (ch + 1) % kPlayerChannels;
        owner_[static_cast<size_t>(ch)] = &p;
        p.channel = ch;
        return ch;
    }

    std::mutex lock_;                           // clips_ and every clip's state
    std::condition_variable changed_;           // a clip was added or rendered, or the mixer goes
    std::vector<std::unique_ptr<Clip>> clips_;
    std::vector<std::thread> workers_;
    bool warming_ = false;
    bool stop_ = false;
    bool trimmed_ = false;
    std::atomic<bool> quitting_{false};         // stop_, read by the rendering without the lock
    std::map<std::string, int, std::less<>> byName_;  // main thread only
    std::vector<const AudioPlayer*> owner_;  // who holds each reserved channel (compared, never followed)
    int next_ = 0;
    bool muted_ = false;
    bool open_ = false;    // the device is open (the browser opens it with the first frame up)
    bool failed_ = false;  // it could not be opened: nothing can be heard
};

}  // namespace

namespace {
// While the sound device is being opened, stderr points at /dev/null: ALSA and friends print a
// screenful of their own lines when there is no card, and the game says it in one line instead.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
}  // namespace

std::unique_ptr<AudioBackend> makeMixerAudio(std::string* why) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
#if defined(__EMSCRIPTEN__)
    // The browser's audio context takes a while to make on a slow phone: it is opened with the
    // first frame up (warm), and a browser that has none says so then.
    return std::make_unique<MixerAudio>();
#else
    if (!openDevice(why)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto mixer = std::make_unique<MixerAudio>();
    mixer->opened();
    return mixer;
#endif
}

}  // namespace eng
