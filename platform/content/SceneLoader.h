#pragma once
// Templates (content/templates) and scenes (content/scenes, with their includes): each file is
// expanded into a plan, checked against the tags, art, sound recipes, state machines, templates
// and script classes it names, and registered with the engine, which builds it on demand.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/content/ArtLoader.h"
#include "platform/content/AnimLoader.h"
#include "platform/content/ContentPlan.h"
#include "platform/content/ContentReader.h"
#include "platform/content/SoundLoader.h"

namespace eng {
class Engine;
}  // namespace eng

namespace eng::content {

class SceneLoader : public ContentReader {
public:
    // Reads through the shared state; names are checked against the given tags and loaders.
    SceneLoader(Shared& shared, Engine& e, const std::set<std::string, std::less<>>& tags, const ArtLoader& art,
                SoundLoader& sounds, const AnimLoader& anims)
        : ContentReader(shared), e_(e), tags_(tags), art_(art), sounds_(sounds), anims_(anims) {}
    // Every file in templates/; without registerAll, templates the engine already has stay.
    void loadTemplates(bool registerAll);
    void loadScenes();                                              // every file in scenes/
    void loadScene(const std::string& name, const std::string& f);  // one scene file
    void loadTemplateFile(const std::string& name, const std::string& f);  // one template file, registered

private:
    // A reference that can only be resolved once the whole plan exists.
    struct PendingRef {
        int node;
        int script, field, item;  // script field (item -1 for a single reference) ...
        int listener = -1;        // ... or a click listener of the node's button
        std::string path;
        Where where;
        std::string fieldName;
    };
    struct Expansion {
        Plan* plan;
        std::vector<PendingRef> refs;
        std::vector<std::pair<int, Where>> ownNodes;  // nodes written in this plan's files
        std::vector<std::string> includeStack;
        std::map<int, size_t> inherited;  // template copies: how many of their scripts came with the template
    };

    bool readArt(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix);
    bool readSound(const json& o, const char* key, SoundClip& out, const Where& w, const std::string& prefix);
    static int walk(const Plan& p, int n, const std::string& path);
    static int resolvePath(const Plan& p, int from, const std::string& path);
    void expandList(Expansion& x, const json& arr, int parent, const Where& w, const std::string& field);
    int expandObject(Expansion& x, const json& j, int parent, const std::string& file, const std::string& parentPath,
                     const std::string& at);
    void readComponents(Expansion& x, const json& j, int idx, const Where& w);
    void readRepeat(const json& j, content::SpritePlan& s, const Where& w);  // sprite.repeat into s
    void readScript(Expansion& x, const json& s, int idx, const Where& w, const std::string& at);
    bool readField(Expansion& x, const json& v, content::FieldPlan& f, int idx, int si, int fi, const Where& w,
                   const std::string& at);
    void finish(Expansion& x);
    static bool hasMethod(const NodePlan& n, const std::string& m);
    void checkOwnNeeds(const Expansion& x);    // what scripts need of their objects and fields (SceneNeeds.cpp)
    void checkSceneNeeds(const Expansion& x);  // what a scene's scripts, and its templates', need of it
    const Plan* templatePlan(const std::string& name, const Where& w);
    const Plan* expandTemplate(const std::string& name, const std::string& f);
    void registerTemplate(const std::string& n, bool force);

    Engine& e_;
    const std::set<std::string, std::less<>>& tags_;
    const ArtLoader& art_;
    SoundLoader& sounds_;
    const AnimLoader& anims_;
    std::set<std::string, std::less<>> templateNames_;
    std::map<std::string, std::shared_ptr<Plan>, std::less<>> templates_;
    std::set<std::string, std::less<>> expanding_;
};

}  // namespace eng::content
