#pragma once
// State machines (content/anims/*.json): states, clips with curves and events, transitions,
// read and checked into shared controllers and registered with the engine by name.
#include <map>
#include <memory>
#include <string>

#include "platform/animation/Animator.h"
#include "platform/content/ContentReader.h"

namespace eng {
class Engine;
}  // namespace eng

namespace eng::content {

class AnimLoader : public ContentReader {
public:
    AnimLoader(Shared& shared, Engine& e) : ContentReader(shared), e_(e) {}  // controllers go to e
    // Every file in anims/; without registerAll, controllers the engine already has are reused.
    void loadControllers(bool registerAll);
    std::shared_ptr<Controller> parseController(const std::string& name, const std::string& f);  // one file; null when unusable
    std::shared_ptr<const Controller> find(const std::string& name) const;  // a loaded controller, or null

private:
    static bool parseProperty(const std::string& s, AnimProperty& p);
    void readState(const json& s, Controller& c, const Where& w, const std::string& at);
    std::shared_ptr<const Clip> readClip(const json& j, const std::string& name, const Where& w, const std::string& pre);
    void readTransition(const json& t, Controller& c, const Where& w, const std::string& at);

    Engine& e_;
    std::map<std::string, std::shared_ptr<const Controller>, std::less<>> controllers_;
};

}  // namespace eng::content
