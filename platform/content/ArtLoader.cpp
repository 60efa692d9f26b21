// Art: the listing of content/art.
#include "platform/content/ArtLoader.h"

namespace eng::content {

void ArtLoader::listArt() {
    for (auto& a : listDir("art", ".svg")) art_.insert(a);
}

}  // namespace eng::content
