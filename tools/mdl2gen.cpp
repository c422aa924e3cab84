// mdl2gen: writes MDL2 meshes, their ".mat" material files and lighting records from a small
// description, so that the demo data, test fixtures and fuzz seeds are made from text and code.
//
//     mdl2gen <description> [output directory]
//
// The description is a Parcon file with one list per model:
//
//     (mdl "data\models\crate.mdl"
//         (box "crate.tga" -8 -8 0 8 8 16)             # a box sub-mesh: texture, min, max
//         (quad "glow.tga" x0 y0 z0 x1 y1 z1 x2 y2 z2 x3 y3 z3)   # a quad, normal from its corners
//         (material "glow.tga blendFunc one one")    # a line of the ".mat" file beside the model
//         (lighting 1 0.5 0.5 1)                       # ".col" beside the model: one lighting record,
//                                                      # every vertex in that colour (r g b a, 0..1)
//         (texture "glow" 255 220 120))                # a 32 x 32 texture "glow.tga" beside the model
//                                                      # in one colour (r g b, 0..255), so that the
//                                                      # model's own textures come with it
//
// Sub-meshes are written in description order (the engine lists them in reverse). Output paths
// are the description's paths below the output directory (default: the working directory);
// absolute paths and ".." are refused.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "scene/MdlMesh.h"
#include "tools/ToolPaths.h"
#include "tools/location/LocationGenerator.h"

namespace {

using tools::SafeRelative;

std::filesystem::path OutputPath(const std::filesystem::path& root, const std::string& path)
{
    return tools::NativeUnder(root, path);
}

std::string ChangeExtension(const std::string& path, const char* extension)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("\\/");
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + extension;
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string TextOf(const char* text) { return text ? text : ""; }

// The directory part of a data path with its trailing separator ("" for a bare name).
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

float Next(ParconCursor& c) { return c.NextFloat(); }

Vector3 NextVector(ParconCursor& c)
{
    const float x = Next(c), y = Next(c), z = Next(c);
    return Vector3(x, y, z);
}

// One (mdl ...) list: writes the model and its companions. False with a message on failure.
bool WriteModel(const ParconNode& list, const std::filesystem::path& root)
{
    ParconCursor head(&list, 0);
    const char* file = head.NextString();
    if (!file || !SafeRelative(file)) {
        std::fprintf(stderr, "mdl2gen: refused model path \"%s\"\n", file ? file : "");
        return false;
    }
    std::vector<MdlSubMeshData> subMeshes;
    std::string materials;
    bool lighting = false;
    float colour[4] = {1, 1, 1, 1};
    for (std::size_t i = 2; i < list.Count(); ++i) {
        const ParconNode* item = list.At(i);
        if (!item->IsList() || !item->Name()) continue;
        ParconCursor c(item, 0);
        const std::string key = item->Name();
        if (key == "box") {
            const std::string name = TextOf(c.NextString());
            const Vector3 lo = NextVector(c), hi = NextVector(c);
            subMeshes.push_back(MakeBoxSubMesh(name, lo, hi));
        } else if (key == "quad") {
            const std::string name = TextOf(c.NextString());
            Vector3 q[4];
            for (Vector3& p : q) p = NextVector(c);
            Vector3 n = Vector3::Cross(q[1] - q[0], q[2] - q[0]);
            n.NormalizeSafe();
            subMeshes.push_back(MakeQuadSubMesh(name, q, n));
        } else if (key == "material") {
            const char* line = c.NextString();
            materials += std::string(line ? line : "") + "\r\n";
        } else if (key == "lighting") {
            for (float& v : colour) v = Next(c);
            lighting = true;
        } else if (key == "texture") {
            const std::string name = TextOf(c.NextString());
            std::uint8_t rgb[3];
            for (std::uint8_t& v : rgb) v = static_cast<std::uint8_t>(std::clamp(c.NextInt(), 0, 255));
            const std::string path = DirectoryOf(file) + name + ".tga";
            if (name.empty() || !SafeRelative(path.c_str()) ||
                !WriteBytes(OutputPath(root, path), MakeSolidTga(32, 32, rgb))) {
                std::fprintf(stderr, "mdl2gen: cannot write the texture \"%s\" of \"%s\"\n", name.c_str(), file);
                return false;
            }
        } else {
            std::fprintf(stderr, "mdl2gen: unknown keyword \"%s\" in \"%s\"\n", key.c_str(), file);
            return false;
        }
    }
    const std::string bytes = WriteMdl2(subMeshes);
    if (!WriteBytes(OutputPath(root, file), bytes)) {
        std::fprintf(stderr, "mdl2gen: cannot write \"%s\"\n", file);
        return false;
    }
    if (!materials.empty() && !WriteBytes(OutputPath(root, ChangeExtension(file, ".mat")), materials)) return false;
    if (lighting) {
        // Sizes and colours in the mesh's list order (the reverse of the description).
        MdlMesh mesh;
        FileStream in;
        in.OpenMemory(bytes.data(), bytes.size());
        if (!mesh.ReadFile(in)) return false;
        MdlLitColours colours;
        MdlBlockSizes sizes;
        const std::uint32_t packed = PackColor(colour[0], colour[1], colour[2], colour[3]);
        for (const auto& sub : mesh.subMeshes) {
            colours.emplace_back(static_cast<std::size_t>(sub->vertexCount), packed);
            sizes.push_back(static_cast<std::uint32_t>(sub->ColourBytes()));
        }
        const std::filesystem::path col = OutputPath(root, ChangeExtension(file, ".col"));
        FileStream out;
        std::error_code ec;
        std::filesystem::create_directories(col.parent_path(), ec);
        if (out.OpenEnginePath(col.string().c_str(), 'c') != kStreamOk) return false;
        MdlMesh::WriteLighting(&out, &colours, sizes);
        out.Close();
    }
    std::printf("%s: %zu sub-meshes, %zu bytes\n", file, subMeshes.size(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mdl2gen <description> [output directory]\n");
        return 2;
    }
    const std::filesystem::path root = argc == 3 ? argv[2] : ".";
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "mdl2gen: cannot read \"%s\"\n", argv[1]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), argv[1]);
        const ParconNode* rootList = parser.Root();
        bool ok = true;
        for (std::size_t i = 1; rootList && i < rootList->Count(); ++i) {
            const ParconNode* item = rootList->At(i);
            if (item->IsList() && item->Name() && std::strcmp(item->Name(), "mdl") == 0)
                ok = WriteModel(*item, root) && ok;
        }
        return ok ? 0 : 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "mdl2gen: %s\n", e.Message());
        return 1;
    }
}
