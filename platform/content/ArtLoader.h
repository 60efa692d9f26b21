#pragma once
// Art (content/art/*.svg): which files there are, so that sprites and images naming art can be
// checked as they are read, and that each one keeps to the rules art is held to (platform/art):
// a start checks the rules, a content check (--check-content) also parses and draws every file
// as drawing will. The pictures themselves are the drawing backend's to load (it refuses, with
// one line, a file it cannot parse or draw when it first draws it).
#include <set>
#include <string>

#include "platform/content/ContentReader.h"

namespace eng::content {

class ArtLoader : public ContentReader {
public:
    explicit ArtLoader(Shared& shared) : ContentReader(shared) {}  // reads through the shared state
    void listArt(bool drawEach);                     // reads the names in art/, checking each (drawEach: drawn once too)
    bool has(const std::string& file) const { return art_.count(file) > 0; }  // "rock_small.svg" is in art/

private:
    std::set<std::string, std::less<>> art_;
};

}  // namespace eng::content
