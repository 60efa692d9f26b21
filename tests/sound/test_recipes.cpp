// Listening checks on every recipe in content/sound, by the numbers: each clip is rendered the
// way the mixer renders it and measured for length, peak and loudness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"

namespace {

constexpr int kRate = 44100;

// Keeps every recipe the content loader hands over; plays nothing.
class KeepingAudio final : public eng::AudioBackend {
public:
    explicit KeepingAudio(std::vector<eng::SoundRecipe>& out) : out_(out) {}
    int addClip(const eng::SoundRecipe& r) override {
        out_.push_back(r);
        return rec_->addClip(r);
    }
    int clipId(const std::string& n) const override { return rec_->clipId(n); }
    void play(eng::AudioPlayer& p) override { rec_->play(p); }
    void stop(eng::AudioPlayer& p) override { rec_->stop(p); }
    void oneShot(eng::AudioPlayer& p, const eng::SoundClip& c, float v) override { rec_->oneShot(p, c, v); }
    void setVolume(eng::AudioPlayer& p, float v) override { rec_->setVolume(p, v); }
    bool isPlaying(const eng::AudioPlayer& p) const override { return rec_->isPlaying(p); }
    void setMuted(bool m) override { rec_->setMuted(m); }
    bool muted() const override { return rec_->muted(); }

private:
    std::vector<eng::SoundRecipe>& out_;
    std::unique_ptr<eng::AudioBackend> rec_ = eng::makeRecordingAudio();
};

struct Measured {
    double seconds = 0;
    double peak = 0;  // 0..1 of full scale
    double rms = 0;   // 0..1 of full scale
    bool loop = false;
    std::vector<short> samples;
};

double dB(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

class Recipes : public ::testing::Test {
protected:
    // Every test below goes over the loaded clips: with none loaded (run alone, a recipe folder
    // gone) they would all pass.
    void SetUp() override { ASSERT_GE(clips().size(), 30u) << "the recipes in content/sound did not load"; }

    static void SetUpTestSuite() {
        std::vector<eng::SoundRecipe> recipes;
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        eng::Engine e(cfg);
        e.setAudio(std::make_unique<KeepingAudio>(recipes));
        std::vector<std::string> errors;
        eng::loadContent(e, ZUNDO_SOURCE_DIR "/content", errors);
        for (const std::string& err : errors)
            if (err.find("sound/") != std::string::npos) soundErrors().push_back(err);
        recipesRead() = recipes;
        for (const eng::SoundRecipe& r : recipes) {
            Measured m;
            m.loop = r.loop;
            m.samples = eng::synthesize(r, kRate);
            m.seconds = double(m.samples.size()) / kRate;
            double sum = 0;
            for (short s : m.samples) {
                const double v = std::abs(double(s)) / 32767.0;
                m.peak = std::max(m.peak, v);
                sum += v * v;
            }
            m.rms = m.samples.empty() ? 0 : std::sqrt(sum / double(m.samples.size()));
            clips()[r.name] = std::move(m);
        }
    }
    static std::map<std::string, Measured>& clips() {
        static std::map<std::string, Measured> c;
        return c;
    }
    static std::vector<eng::SoundRecipe>& recipesRead() {
        static std::vector<eng::SoundRecipe> r;
        return r;
    }
    static std::vector<std::string>& soundErrors() {
        static std::vector<std::string> e;
        return e;
    }
    static const Measured& clip(const std::string& name) {
        auto it = clips().find(name);
        if (it == clips().end()) {
            ADD_FAILURE() << "no recipe " << name;
            static const Measured none;
            return none;
        }
        return it->second;
    }
};

TEST_F(Recipes, EveryRecipeLoadsAndSounds) {
    EXPECT_TRUE(soundErrors().empty()) << soundErrors().front();
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(ZUNDO_SOURCE_DIR "/content/sound"))
        files += f.path().extension() == ".json";
    EXPECT_EQ(clips().size(), files);  // every file in content/sound
    for (const auto& [name, m] : clips()) {
        EXPECT_GT(m.seconds, 0) << name;
        EXPECT_GT(m.peak, 0.01) << name << " is silent";
    }
}

// The browser renders clips a slice at a time between frames: any slicing gives the very
// samples of the whole render.
TEST_F(Recipes, ClipsRenderedASliceAtATimeAreTheSameSamples) {
    ASSERT_FALSE(recipesRead().empty());
    for (const eng::SoundRecipe& r : recipesRead())
        for (long slice : {1L, 97L, 4096L, 1L << 30}) {
            eng::SoundSynthesis s(r, kRate);
            long runs = 0;
            while (!s.run(slice)) ++runs;
            EXPECT_TRUE(s.done());
            EXPECT_EQ(s.take(), clip(r.name).samples) << r.name << " in slices of " << slice;
            if (slice == 97) {
                EXPECT_GT(runs, 10) << r.name << ": a slice renders about what it is given";
            }
        }
}

// Nothing reaches full scale: every clip keeps its peaks below about -1 dBFS.
TEST_F(Recipes, NoClipPeaksAboveMinusOneDecibel) {
    for (const auto& [name, m] : clips()) EXPECT_LT(dB(m.peak), -1.0) << name;
}

// One-shots are short. The menu's intro rumble and jingle follow the intro's animation, so
// they are as long as it is.
TEST_F(Recipes, OneShotsAreShortExceptTheTimedIntro) {
    const std::vector<std::string> timed = {"menu_intro", "menu_earthquake"};
    for (const auto& [name, m] : clips()) {
        if (m.loop || std::find(timed.begin(), timed.end(), name) != timed.end()) continue;
        EXPECT_GE(m.seconds, 0.05 - 1e-6) << name;
        EXPECT_LE(m.seconds, 0.8 + 1e-6) << name;
    }
}

// The nine's wind-up and charge fill its 0.3 s crouch exactly.
TEST_F(Recipes, NineCrouchSoundsLastTheCrouch) {
    for (const char* name : {"hero_prePowerJump9", "hero_chargingPowerJump9"})
        EXPECT_NEAR(clip(name).seconds, 0.3, 0.005) << name;
}

// The music loops without a click: it starts and ends at silence, so the seam is smooth.
TEST_F(Recipes, MusicLoopsStartAndEndSilent) {
    int loops = 0;
    for (const auto& [name, m] : clips()) {
        if (!m.loop) continue;
        ++loops;
        ASSERT_GT(m.samples.size(), 200u) << name;
        EXPECT_GT(m.seconds, 4.0) << name << " is too short to be calm";
        const int edge = kRate / 1000;  // the first and last millisecond
        for (int i = 0; i < edge; ++i) {
            EXPECT_LT(std::abs(m.samples[size_t(i)]), 600) << name << " starts with a click";
            EXPECT_LT(std::abs(m.samples[m.samples.size() - 1 - size_t(i)]), 600) << name << " ends with a click";
        }
    }
    EXPECT_EQ(loops, 3);
}

// At the game's music volume (0.3) every loop sits well under the effects played over it.
TEST_F(Recipes, MusicAtItsVolumeIsQuieterThanEffects) {
    std::vector<double> effects;
    for (const auto& [name, m] : clips()) {
        if (!m.loop) effects.push_back(dB(m.rms));
    }
    std::sort(effects.begin(), effects.end());
    const double median = effects[effects.size() / 2];
    for (const auto& [name, m] : clips()) {
        if (m.loop) {
            EXPECT_LT(dB(m.rms * 0.3) + 6, median) << name;
        }
    }
}

// The power jumps grow in excitement from three to six to nine pushes: louder and longer.
TEST_F(Recipes, PowerJumpsRiseFromThreeToNine) {
    const Measured& p3 = clip("hero_powerJump3");
    const Measured& p6 = clip("hero_powerJump6");
    const Measured& p9 = clip("hero_powerJump9");
    EXPECT_LT(p3.rms, p6.rms);
    EXPECT_LT(p6.rms, p9.rms);
    EXPECT_LT(p3.seconds, p6.seconds);
    EXPECT_LT(p6.seconds, p9.seconds);
}

// Getting hurt and losing stand out from the everyday climbing push.
TEST_F(Recipes, HurtAndGameOverStandOutFromThePush) {
    const double push = dB(clip("hero_climbing").rms);
    EXPECT_GT(dB(clip("hero_hurt").rms), push + 6);
    EXPECT_GT(dB(clip("hero_gameOver").rms), push + 6);
    EXPECT_GT(clip("hero_gameOver").seconds, 2 * clip("hero_hurt").seconds);
}

// The buttons' clicks are alike: within 3 dB of each other.
TEST_F(Recipes, ClicksAreBalanced) {
    const double a = dB(clip("run_click").rms), b = dB(clip("tutorial_click").rms);
    EXPECT_NEAR(a, b, 3.0);
}

}  // namespace
