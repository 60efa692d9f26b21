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
// asked for before a worker has done it (a scene's music as the scene starts) is not rendered on
// the main thread: the workers start, take it before any other, and it starts playing at the
// first update() once it is done (a few frames later), exactly as it would have. Meanwhile its
// player holds its channel and counts as playing; stopping it cancels the start.
// The browser has one thread: there warm() opens the device, and the page calls renderSome()
// between its frames, a few milliseconds of work at a go (no frame waits on it, nothing blocks
// the page for long), clips asked for first, then the longest; the page calls update() after
// each frame, as the window does, to start what has become ready.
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
        const int id = idOf(p.clip);
        if (id < 0) return;
        dropPending(&p);
        if (!rendered(id)) {
            const int ch = channelFor(p);
            Mix_HaltChannel(ch);
            Mix_Volume(ch, toMix(p.volume));
            pending_.push_back({&p, ch, id, p.loop, 0});
            return;
        }
        Clip* c = ready(id);
        if (!c || !c->chunk) return;
        const int ch = channelFor(p);
        Mix_HaltChannel(ch);
        Mix_Volume(ch, toMix(p.volume));
        Mix_PlayChannel(ch, c->chunk, (p.loop || c->loop) ? -1 : 0);
    }
    void stop(AudioPlayer& p) override {
        dropPending(&p);
        if (open_ && owns(p)) Mix_HaltChannel(p.channel);
    }
    void oneShot(AudioPlayer& p, const SoundClip& clip, float volume) override {
        if (!p.enabled || !open_) return;
        const int id = idOf(clip);
        if (id < 0) return;
        if (!rendered(id)) {
            pending_.push_back({nullptr, -1, id, false, volume * p.volume});
            return;
        }
        Clip* c = ready(id);
        if (!c || !c->chunk) return;
        const int ch = Mix_PlayChannel(-1, c->chunk, 0);  // -1 picks a free unreserved channel
        if (ch >= 0) Mix_Volume(ch, toMix(volume * p.volume));
    }
    void setVolume(AudioPlayer& p, float v) override {
        if (open_ && owns(p)) Mix_Volume(p.channel, toMix(v));
    }
    bool isPlaying(const AudioPlayer& p) const override {
        if (!open_ || !owns(p)) return false;
        if (Mix_Playing(p.channel) != 0) return true;
        for (const Pending& w : pending_)
            if (w.player == &p) return true;
        return false;
    }
    void update() override {
        for (size_t i = 0; i < pending_.size();) {
            const Pending w = pending_[i];
            if (!rendered(w.clip, false)) {
                ++i;
                continue;
            }
            pending_.erase(pending_.begin() + static_cast<long>(i));
            Clip* c = ready(w.clip);
            if (!c || !c->chunk) continue;
            if (w.player) {
                // Still its player's channel (a player is compared here, never followed).
                if (w.channel >= 0 && w.channel < kPlayerChannels && owner_[static_cast<size_t>(w.channel)] == w.player)
                    Mix_PlayChannel(w.channel, c->chunk, (w.loop || c->loop) ? -1 : 0);
            } else {
                const int ch = Mix_PlayChannel(-1, c->chunk, 0);
                if (ch >= 0) Mix_Volume(ch, toMix(w.volume));
            }
        }
    }
    void setMuted(bool m) override {
        muted_ = m;
        if (open_) Mix_MasterVolume(m ? 0 : MIX_MAX_VOLUME);
    }
    bool muted() const override { return muted_; }
    bool hasDevice() const override { return !failed_; }

    // About `ms` of rendering: a clip asked for first, else the one begun, else the longest not
    // yet done; true while some are left (the browser's one thread, between frames).
    bool renderSome(double ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
        for (;;) {
            Clip* next = nullptr;
            {
                std::lock_guard<std::mutex> l(lock_);
                for (auto& c : clips_) {
                    if (c->state != kWaiting) continue;
                    if (!next || (c->wanted && !next->wanted) ||
                        (c->wanted == next->wanted && (c->partly ? !next->partly : !next->partly && c->length > next->length)))
                        next = c.get();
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

private:
    enum State { kWaiting, kRendering, kDone };
    struct Clip {
        std::string name;
        bool loop = false;
        double length = 0;             // seconds, for the workers' order
        SoundRecipe recipe;            // until rendered
        std::vector<short> samples;    // mono; the chunk points into it
        Mix_Chunk* chunk = nullptr;    // made on the main thread when first played
        State state = kWaiting;        // under lock_
        bool wanted = false;           // asked for before it was rendered (under lock_)
        std::unique_ptr<SoundSynthesis> partly;  // the browser's render in progress, if any
    };
    // A play asked for before its clip was rendered: started by update() once it is.
    struct Pending {
        const AudioPlayer* player;     // null: a one-shot
        int channel;                   // the player's channel when it asked
        int clip;
        bool loop;
        float volume;                  // one-shots
    };
    std::vector<Pending> pending_;     // main thread only

    void render(Clip& c) {
        if (c.partly) {  // the browser had begun it
            while (!c.partly->run(1L << 20)) {}
            c.samples = c.partly->take();
            c.partly.reset();
        } else {
            c.samples = synthesize(c.recipe, kRate, &quitting_);
        }
        c.recipe = SoundRecipe{};
    }

    // A worker: a clip asked for, else the longest clip nobody has taken, until every clip is
    // done or the mixer goes.
    void work() {
        std::unique_lock<std::mutex> l(lock_);
        for (;;) {
            Clip* next = nullptr;
            for (auto& c : clips_)
                if (c->state == kWaiting &&
                    (!next || (c->wanted && !next->wanted) || (c->wanted == next->wanted && c->length > next->length)))
                    next = c.get();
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

    int idOf(const SoundClip& sc) const {
        int id = sc.id;
        if (id < 0 && !sc.name.empty()) id = clipId(sc.name);
        return id >= 0 && id < static_cast<int>(clips_.size()) ? id : -1;
    }

    // Whether clip `id` is rendered; if not (and `ask`), the workers start and take it first.
    bool rendered(int id, bool ask = true) {
        {
            std::lock_guard<std::mutex> l(lock_);
            Clip& c = *clips_[static_cast<size_t>(id)];
            if (c.state == kDone) return true;
            if (!ask) return false;
            c.wanted = true;
        }
        changed_.notify_all();
        warm();
        return false;
    }

    void dropPending(const AudioPlayer* p) {
        for (size_t i = pending_.size(); i-- > 0;)
            if (pending_[i].player == p) pending_.erase(pending_.begin() + static_cast<long>(i));
    }

    // The clip, rendered (here if nobody has started it, else once its worker is done), with
    // its chunk; null for no clip.
    Clip* ready(int id) {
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
