#pragma once
// Art (content/art/*.svg): which files there are, so that sprites and images naming art can be
// checked as they are read, and that each one is art drawing can take (platform/art). The
// pictures themselves are the drawing backend's to load.
#include <set>
#include <string>

#include "platform/content/ContentReader.h"

namespace eng::content {

class ArtLoader : public ContentReader {
public:
    explicit ArtLoader(Shared& shared) : ContentReader(shared) {}  // reads through the shared state
    void listArt();                                  // reads the names in art/
    bool has(const std::string& file) const { return art_.count(file) > 0; }  // "rock_small.svg" is in art/

private:
    std::set<std::string, std::less<>> art_;
};

}  // namespace eng::content
