// guigen: writes generated GUI windows (window definition files and their one-colour TGA images)
// from a description file, for the demo data, test fixtures and fuzz seeds.
//
//     guigen <description> [output directory]
//
// See tools/gui/GuiGenerator.h for the description format. Output paths are the description's
// data paths below the output directory (default: the working directory); absolute paths and
// ".." are refused. A description that does not parse or names such a path writes nothing.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/ToolPaths.h"
#include "tools/gui/GuiGenerator.h"

namespace {

// The first data path of the images (and their controls' parts) that would leave the output
// directory; empty when there is none.
std::string RefusedImagePath(const std::vector<GeneratedGuiImage>& images)
{
    for (const GeneratedGuiImage& im : images)
        if (!im.file.empty() && !tools::SafeRelative(im.file)) return im.file;
    return {};
}

std::string RefusedControlPath(const GeneratedGuiControl& c)
{
    std::string refused = RefusedImagePath(c.images);
    for (std::size_t i = 0; refused.empty() && i < c.parts.size(); ++i) refused = RefusedControlPath(c.parts[i]);
    return refused;
}

std::string RefusedPath(const GuiWindowDescription& d)
{
    if (!tools::SafeRelative(d.path)) return d.path;
    std::string refused = RefusedImagePath(d.window.images);
    for (std::size_t i = 0; refused.empty() && i < d.window.controls.size(); ++i)
        refused = RefusedControlPath(d.window.controls[i]);
    return refused;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: guigen <description> [output directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "guigen: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<GuiWindowDescription> windows;
    std::string error;
    if (!ParseGuiWindowDescriptions(text.str(), argv[1], &windows, &error)) {
        std::fprintf(stderr, "guigen: %s\n", error.c_str());
        return 1;
    }
    // Every path is checked before the first file is written.
    for (const GuiWindowDescription& d : windows) {
        const std::string refused = RefusedPath(d);
        if (!refused.empty()) {
            std::fprintf(stderr, "guigen: %s: refused path: %s\n", argv[1], refused.c_str());
            return 1;
        }
    }
    const std::string root = argc == 3 ? argv[2] : ".";
    for (const GuiWindowDescription& d : windows) {
        if (!WriteGeneratedGuiWindow(d.window, root, d.path, &error)) {
            std::fprintf(stderr, "guigen: %s\n", error.c_str());
            return 1;
        }
        std::printf("guigen: %s\n", d.path.c_str());
    }
    return 0;
}
