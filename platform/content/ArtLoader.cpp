// Art: the listing of content/art, each file checked.
#include "platform/content/ArtLoader.h"

#include "platform/art/SvgArt.h"

namespace eng::content {

// Every art file is held to the rules at every load (size, the plain subset, references only
// inside the file), so art the rasterizer could not take safely stops the content before
// anything is drawn. The content check also loads and draws each file once, the way drawing
// will (the most of a start's work, and a headless run draws nothing); drawing refuses what it
// cannot draw when it first meets it.
void ArtLoader::listArt(bool drawEach) {
    for (auto& a : listDir("art", ".svg")) {
        art_.insert(a);
        const std::string file = rel("art/" + a);
        const std::string problem = drawEach ? SvgArt::check(file) : SvgArt::checkFile(file);
        if (!problem.empty()) error({file}, "", problem);
    }
}

}  // namespace eng::content
