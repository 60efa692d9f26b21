// Art: the listing of content/art, each file loaded and drawn once.
#include "platform/content/ArtLoader.h"

#include "platform/art/SvgArt.h"

namespace eng::content {

// Every art file is loaded and drawn once here, the way drawing will, so a file drawing cannot
// take stops the content at load (and in --check-content), not in the middle of play.
void ArtLoader::listArt() {
    for (auto& a : listDir("art", ".svg")) {
        art_.insert(a);
        const std::string file = rel("art/" + a);
        const std::string problem = SvgArt::check(file);
        if (!problem.empty()) error({file}, "", problem);
    }
}

}  // namespace eng::content
