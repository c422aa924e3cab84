// savegen: writes generated game-state files, for the fuzz seeds and for trying the loader.
//
//     savegen <output directory>
//
// Writes "standard.sav" (one record of every tag, every list of the file) and one
// "damaged_<nn>.sav" per damaged variant, and lists each variant with what the reader must do
// with it ("refused" or "read").
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/save/GameStateGenerator.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: savegen <output directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    const savegen::GameStateRows rows = savegen::StandardRows();
    std::string error;
    if (!savegen::WriteTextFile(dir + "/standard.sav", savegen::GenerateFile(rows), &error)) {
        std::fprintf(stderr, "savegen: %s\n", error.c_str());
        return 1;
    }
    int n = 0;
    for (const savegen::Variant& v : savegen::DamagedVariants(rows)) {
        char name[32];
        std::snprintf(name, sizeof name, "damaged_%02d.sav", n++);
        if (!savegen::WriteTextFile(dir + "/" + name, v.text, &error)) {
            std::fprintf(stderr, "savegen: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\t%s\t%s\n", name, v.refused ? "refused" : "read", v.name.c_str());
    }
    return 0;
}
