// Script classes that share a base register the base's members under their own class: a call
// by name reaches the object's own override, and a field set from content lands in the object
// it is set on, also when the base is not the first one the class derives from.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Registry.h"

using namespace eng;

namespace {

class RgBase : public Script {
public:
    int hits = 0;
    float gain = 0;
    virtual void Hit() { hits += 1; }
    void Twice() {
        Hit();
        Hit();
    }
};

// A polymorphic base with data ahead of the script's base, so the Script part does not start
// where the object does.
struct RgPadding {
    virtual ~RgPadding() = default;
    double pad[3] = {1, 2, 3};
};

class RgPlain : public RgBase {
public:
    static constexpr const char* kClassName = "RgPlain";
};

class RgLoud : public RgPadding, public RgBase {
public:
    static constexpr const char* kClassName = "RgLoud";
    float volume = 0;
    void Hit() override { hits += 10; }
};

template <class T> void describeShared(ClassBuilder<T>& r) {
    r.method("Hit", &T::Hit).method("Twice", &T::Twice).field("gain", &T::gain);
}

}  // namespace

ZUNDO_SCRIPT(RgPlain) { describeShared(r); }
ZUNDO_SCRIPT(RgLoud) {
    describeShared(r);
    r.field("volume", &RgLoud::volume);
}

TEST(Registry, ClassesSharingABaseRegisterItsMembersAsTheirOwn) {
    const ClassInfo* plain = Registry::instance().find("RgPlain");
    const ClassInfo* loud = Registry::instance().find("RgLoud");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(loud, nullptr);
    std::unique_ptr<Script> p = plain->create(), l = loud->create();
    auto& rp = static_cast<RgPlain&>(*p);
    auto& rl = static_cast<RgLoud&>(*l);
    ASSERT_NE(static_cast<void*>(&rl), static_cast<void*>(l.get())) << "the Script part sits behind the padding";

    (*plain->findMethod("Twice"))(*p);
    (*loud->findMethod("Twice"))(*l);
    (*loud->findMethod("Hit"))(*l);
    EXPECT_EQ(rp.hits, 2);
    EXPECT_EQ(rl.hits, 30) << "the base's Twice calls the class's own Hit";

    ASSERT_EQ(loud->fields.at("gain").kind, FieldKind::Float);
    loud->fields.at("gain").set(*l, FieldValue(2.5f));
    loud->fields.at("volume").set(*l, FieldValue(0.75f));
    plain->fields.at("gain").set(*p, FieldValue(-1.0f));
    EXPECT_FLOAT_EQ(rl.gain, 2.5f);
    EXPECT_FLOAT_EQ(rl.volume, 0.75f);
    EXPECT_FLOAT_EQ(rp.gain, -1.0f);
    EXPECT_EQ(rl.pad[0], 1);
    EXPECT_EQ(rl.pad[2], 3) << "the padding ahead of the base is untouched";
    EXPECT_EQ(plain->fields.count("volume"), 0u);
}
