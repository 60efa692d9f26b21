/*
 * Turns SVG text into art that can be drawn with cairo, after vetting its XML with libxml2.
 * Loading reads the whole file under a size cap, walks the XML tree against a list of permitted
 * elements and attribute rules, and only then gives the same bytes to librsvg. The resulting
 * object owns the librsvg handle and a finite, positive size, which rendering divides by. Problems
 * travel as strings, where empty means none. The two file checks remember their answers per file
 * state; one stops after the XML rules, the other also parses and draws the art once.
 */
#include "platform/art/SvgArt.h"

#include <cairo.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/core/Printable.h"

namespace eng {

namespace {

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";

// The elements the game's art is drawn with: shapes, groups and gradients. Left out on purpose:
// text (the rasterizer's text layout aborts on absurd sizes; labels are the UI's), image and
// foreignObject (decoders, outside files), filters (minutes per frame), use and symbol (fan-outs
// of copies), pattern, marker, mask and clipPath (not needed), style and script.
constexpr const char* kElements[] = {"svg",     "g",        "defs",    "title",          "desc",
                                     "path",    "rect",     "circle",  "ellipse",        "line",
                                     "polyline", "polygon", "stop",    "linearGradient", "radialGradient"};

// The match is exact and case-sensitive: "linearGradient" passes, "lineargradient" does not.
bool allowedElement(const xmlChar* name) {
    for (const char* e : kElements)
        if (std::strcmp(reinterpret_cast<const char*>(name), e) == 0) return true;
    return false;
}

// Changes ASCII letters only, whatever the locale, so UTF-8 bytes and the string's length stay as
// they were.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every reference must stay inside the file: "#id" or url(#id).
std::string checkAttribute(const xmlAttr* a, const std::string& value) {
    // libxml2 keeps a declared prefix apart from the name, so xlink:href arrives here as "href"
    // too and meets the same rule.
    const std::string name = reinterpret_cast<const char*>(a->name);
    const std::string where = "attribute " + name;
    if (name == "style") return where + ": style sheets are not used in art (give presentation attributes)";
    // A CSS escape can spell url( in other letters, which the plain search below would not find.
    if (value.find('\\') != std::string::npos) return where + ": escapes are not used in art";
    if (name == "href" && (value.empty() || value[0] != '#'))
        return where + ": \"" + value.substr(0, 40) + "\" points outside the file";
    const std::string v = lower(value);
    // One value may hold several url( parts, so each is tested. In url( '#g' ) the match is at 0,
    // k starts at 4, skips the space and the quote, and finds '#' at 6. A value that ends right
    // after url( is refused as well.
    for (size_t at = v.find("url("); at != std::string::npos; at = v.find("url(", at + 4)) {
        size_t k = at + 4;
        while (k < v.size() && (v[k] == ' ' || v[k] == '\t' || v[k] == '\n' || v[k] == '\r' || v[k] == '"' || v[k] == '\''))
            ++k;
        if (k >= v.size() || v[k] != '#') return where + ": a url() that points outside the file";
    }
    return "";
}

// Returns the first problem met in document order, or "" when the tree keeps all the rules. The
// document must not be null.
std::string walk(xmlDocPtr doc) {
    if (doc->intSubset || doc->extSubset) return "a DOCTYPE (entities are not used in art)";
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root || !root->ns || std::strcmp(reinterpret_cast<const char*>(root->ns->href), kSvgNs) != 0 ||
        std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0)
        return "the root is not an <svg> element in the SVG namespace";
    // Instructions beside the root, such as a style sheet link, are its siblings; the walk below
    // starts at the root and would not meet them.
    for (const xmlNode* n = doc->children; n; n = n->next)
        if (n->type == XML_PI_NODE) return "a processing instruction <?" + std::string(reinterpret_cast<const char*>(n->name)) + "?>";
    // Depth first without recursion.
    const xmlNode* n = root;
    while (n) {
        switch (n->type) {
            case XML_ELEMENT_NODE: {
                const std::string name = reinterpret_cast<const char*>(n->name);
                // The namespace is tested before the name, so a "path" from another vocabulary
                // does not pass for SVG's.
                if (!n->ns || std::strcmp(reinterpret_cast<const char*>(n->ns->href), kSvgNs) != 0)
                    return "element <" + name + "> outside the SVG namespace";
                if (!allowedElement(n->name)) return "element <" + name + "> is not used in art";
                for (const xmlAttr* a = n->properties; a; a = a->next) {
                    // libxml2 allocates this string and may give null for an empty value, so it is
                    // copied, with null as "", and freed before any return.
                    xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                    const std::string value = v ? reinterpret_cast<const char*>(v) : "";
                    xmlFree(v);
                    const std::string bad = checkAttribute(a, value);
                    if (!bad.empty()) return "<" + name + "> " + bad;
                }
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
                break;
            case XML_PI_NODE:
                return "a processing instruction <?" + std::string(reinterpret_cast<const char*>(n->name)) + "?>";
            case XML_ENTITY_REF_NODE:
                return "an entity reference";
            default:
                return "an XML node of kind " + std::to_string(static_cast<int>(n->type));
        }
        // Children come first; a node without any climbs until an ancestor has a next sibling.
        // With svg holding g and rect, and g holding path, the order is svg, g, path, rect. Coming
        // back to the root ends the walk, and deep nesting costs no stack.
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
    return "";
}

// On failure sets error and returns false; text may then hold part of the file.
bool readFile(const std::string& file, std::string& text, std::string& error) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the process's own. What was opened is tested next.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot read the file: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file tested is the one read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > SvgArt::kMaxBytes) {
        close(fd);
        error = "larger than " + std::to_string(SvgArt::kMaxBytes / 1024) + " KiB";
        return false;
    }
    text.clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before close, which may change errno.
            error = std::string("cannot read the file: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // The file can grow after its size was taken, so the cap is tested again on the bytes
        // read; text passes it by one buffer at most.
        if (text.size() > SvgArt::kMaxBytes) break;
    }
    close(fd);
    if (text.size() > SvgArt::kMaxBytes) {
        error = "larger than " + std::to_string(SvgArt::kMaxBytes / 1024) + " KiB";
        return false;
    }
    return true;
}

// Takes ownership of err and frees it, so the caller must not use it afterwards. The fallback
// serves when there is no error or no message.
std::string takeError(GError* err, const char* fallback) {
    std::string m = err && err->message ? oneLine(err->message) : std::string(fallback);
    if (err) g_error_free(err);
    return m;
}

}  // namespace

// Runs of blanks become one space, and those at either end vanish, because a space is written only
// once a later character follows: " a \n b " gives "a b".
std::string oneLine(std::string_view message) {
    std::string out;
    bool space = false;
    for (const char c : message) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return printable(out);
}

// Returns "" for acceptable text. The cap must stay within an int, since the size is cast to one
// for the parser.
std::string SvgArt::checkText(std::string_view text) {
    if (text.size() > kMaxBytes) return "larger than " + std::to_string(kMaxBytes / 1024) + " KiB";
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return "out of memory";
    // No network, no entity substitution, no DTD loading, nothing printed.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "art.svg", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::string problem;
    if (!doc || !ctxt->wellFormed) {
        // The error belongs to the parser context, so its message is copied before the context is
        // freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        problem = "not well-formed XML";
        if (e && e->message) problem += ": line " + std::to_string(e->line) + ": " + oneLine(e->message);
    } else {
        problem = walk(doc);
    }
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return printable(problem);  // it may quote the file's bytes
}

std::unique_ptr<SvgArt> SvgArt::load(const std::string& file, std::string& error) {
    std::string text;
    if (!readFile(file, text, error)) return nullptr;
    return fromText(text, error);
}

std::unique_ptr<SvgArt> SvgArt::fromText(std::string_view text, std::string& error) {
    error = checkText(text);
    if (!error.empty()) return nullptr;
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
    if (!h) {
        error = takeError(err, "cannot parse the SVG");
        return nullptr;
    }
    // From here the object owns the handle, so the early return below releases it through the
    // destructor.
    std::unique_ptr<SvgArt> art(new SvgArt());
    art->handle_ = h;
    double iw = 0, ih = 0;
    // Without a size in pixels, as when width and height are missing or percentages, the viewBox
    // gives it: "0 0 64 32" makes 64 by 32. With no viewBox either, the art is 100 by 100.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &iw, &ih) || !(iw > 0) || !(ih > 0)) {
        gboolean hw, hh, hv;
        RsvgLength lw, lh;
        RsvgRectangle vb{};
        rsvg_handle_get_intrinsic_dimensions(h, &hw, &lw, &hh, &lh, &hv, &vb);
        iw = hv ? vb.width : 100;
        ih = hv ? vb.height : 100;
    }
    // Written as !(x > 0) so that NaN fails too; render divides by both numbers.
    if (!std::isfinite(iw) || !std::isfinite(ih) || !(iw > 0) || !(ih > 0)) {
        error = "has no usable size (width, height or viewBox)";
        return nullptr;
    }
    art->w_ = iw;
    art->h_ = ih;
    return art;
}

// Draws into a small throwaway image to catch art that parses but fails in drawing. A cairo
// surface that could not be made shows up as render's error.
std::string SvgArt::drawOnce() const {
    constexpr int kSide = 32;
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(cs);
    std::string problem;
    if (!render(cr, kSide, kSide, problem) && problem.empty()) problem = "cannot be drawn";
    cairo_destroy(cr);
    cairo_surface_destroy(cs);
    return problem;
}

namespace {
// A check's answer per file state (path, size, modification time): the same file is not checked
// twice in a process.
template <class Check>
std::string remembered(std::map<std::string, std::pair<std::pair<long long, long long>, std::string>>& seen,
                       const std::string& file, Check&& check) {
    struct stat st {};
    const bool known = stat(file.c_str(), &st) == 0;
    // The time is in nanoseconds: 2 s and 5 ns make 2000000005. A changed size or time makes the
    // stored answer stale.
    const std::pair<long long, long long> state{static_cast<long long>(st.st_size),
                                                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    if (known) {
        auto it = seen.find(file);
        if (it != seen.end() && it->second.first == state) return it->second.second;
    }
    std::string problem = check();
    // The state was taken before the check, so a file altered meanwhile no longer matches at the
    // next call. A file that stat cannot find is checked afresh each time.
    if (known) seen[file] = {state, problem};
    return problem;
}
}  // namespace

std::string SvgArt::check(const std::string& file) {
    // Kept apart from checkFile's map, since a file may pass the XML rules and still fail to parse
    // or draw.
    static std::map<std::string, std::pair<std::pair<long long, long long>, std::string>> seen;
    return remembered(seen, file, [&] {
        std::string problem;
        if (std::unique_ptr<SvgArt> art = load(file, problem)) problem = art->drawOnce();
        return problem;
    });
}

std::string SvgArt::checkFile(const std::string& file) {
    static std::map<std::string, std::pair<std::pair<long long, long long>, std::string>> seen;
    return remembered(seen, file, [&] {
        std::string text, problem;
        if (!readFile(file, text, problem)) return problem;
        return checkText(text);
    });
}

SvgArt::~SvgArt() {
    if (handle_) g_object_unref(handle_);
}

// Stretches the art to w by h at the context's current origin, without keeping proportions: 64 by
// 32 art drawn at 128 by 128 is scaled by 2 and 4. The error string must come in empty, because it
// is not cleared here and any text in it makes the result false.
bool SvgArt::render(_cairo* cr, double w, double h, std::string& error) const {
    cairo_save(cr);
    cairo_scale(cr, w / w_, h / h_);
    // The viewport is in the art's own units, as the scale above already maps them to the
    // requested size.
    RsvgRectangle vp{0, 0, w_, h_};
    GError* err = nullptr;
    const bool ok = rsvg_handle_render_document(handle_, cr, &vp, &err);
    cairo_restore(cr);
    // A cairo context keeps its first error, so one left from earlier drawing is reported here
    // too.
    if (!ok) error = takeError(err, "cannot draw the art");
    else if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(cairo_status(cr));
    return ok && error.empty();
}

}  // namespace eng
