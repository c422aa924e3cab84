/*
 * Builds the text of terrain-effect definitions from keyword rows and writes it to disk together
 * with the image, particle system or mesh the standard rows refer to. WriteEffectDefinition drives
 * the writing, one file after another. The rows and the writers derive file names from the same
 * texture path, partly through the shared Standard...Path functions, so a change to a name on one
 * side has to be made on the other.
 */
#include "tools/terrain_effects/TerrainEffectGenerator.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/text/Parcon.h"
#include "scene/MdlMesh.h"
#include "tools/ToolPaths.h"
#include "tools/fx/ParticleFiles.h"
#include "tools/location/LocationGenerator.h"

namespace {

// Accepts an optional leading minus, digits and at most one point, with at least one digit: "-0.5"
// and "5." pass, while "-", "." and "1e5" do not and end up quoted. The cast is needed because
// isdigit is undefined for negative char values.
bool IsNumber(const std::string& value)
{
    if (value.empty()) return false;
    std::size_t i = value[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < value.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(value[i])))
            digits = true;
        else if (value[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The path is checked before any directory is made. The result of create_directories is ignored,
// since a missing directory makes the open fail, and the stream is tested after close so that
// errors from the last flush count too.
bool Write(const std::string& root, const std::string& path, const std::string& bytes, std::string* error)
{
    if (!tools::SafeRelative(path)) {
        if (error) *error = "refused path: " + path;
        return false;
    }
    const std::filesystem::path native = tools::NativeUnder(root, path);
    std::error_code ec;
    std::filesystem::create_directories(native.parent_path(), ec);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}

} // namespace

// An include may hold no quote, parenthesis or line break after its first character. For a list
// only the outer two characters are looked at, so whoever builds the row must balance what lies
// between.
bool IsList(const std::string& value)
{
    if (value.size() < 2) return false;
    const bool include =
        value.front() == '<' && value.back() == '>' && value.find_first_of("\"()\r\n", 1) == std::string::npos;
    return include || (value.front() == '(' && value.back() == ')');
}

std::string StandardMeshPath(const std::string& texture) { return texture + ".mdl"; }

std::string GenerateDefinitionText(const std::vector<DefinitionRow>& rows)
{
    std::string text;
    for (const DefinitionRow& row : rows) {
        text += "(" + row.keyword;
        for (const std::string& value : row.values)
            text += " " + (IsNumber(value) || IsList(value) ? value : ParconQuote(value));
        text += ")\n";
    }
    return text;
}

// The "%d" masks go with the number 0: for the texture "fire" WriteEffectDefinition stores the
// image as fire0.tga. An unknown type gives no rows, and its definition text is then empty.
std::vector<DefinitionRow> StandardDefinitionRows(const std::string& type, const std::string& texture)
{
    if (type == "TE_FOG")
        return {{"width", {"40"}},
                {"divisions", {"1"}},
                {"bitmap", {texture}},
                {"telight", {"0"}},
                {"colorLeftTop", {"1", "1", "1", "1"}},
                {"colorRightTop", {"1", "1", "1", "1"}},
                {"colorRightBottom", {"1", "1", "1", "1"}},
                {"colorLeftBottom", {"1", "1", "1", "1"}}};
    if (type == "TE_ANIM")
        return {{"width", {"40"}},    {"height", {"40"}},  {"fileNameMask", {texture + "%d", "0", "0"}},
                {"billboard", {"1"}}, {"twosided", {"1"}}, {"alwaysUpdate", {"1"}}};
    if (type == "TE_WEAPONFIRE")
        return {{"width", {"20"}},
                {"width1", {"20"}},
                {"width2", {"20"}},
                {"height", {"20"}},
                {"height1", {"20"}},
                {"height2", {"20"}},
                {"divisions", {"2"}},
                {"divisions1", {"2"}},
                {"divisions2", {"2"}},
                {"fileNameMask", {texture + "%d", "0", "0"}},
                {"fileNameMask1", {texture + "%d", "0", "0"}},
                {"fileNameMask2", {texture + "%d", "0", "0"}}};
    if (type == "TE_SHOCKWAVE")
        return {{"size", {"20"}}, {"thickness", {"20"}}, {"fileNameMask", {texture + "%d", "0", "0"}}};
    if (type == "TE_PLANT") return {{"width", {"20"}}, {"height", {"40"}}, {"divisions", {"2"}}, {"frame", {texture}}};
    if (type == "TE_WAVEGEN") return {{"goOutside", {"0"}}};
    if (type == "TE_MOVINGOBJECT") return {{"moving", {"0"}}};
    // The nested frame list is written as it stands because IsList accepts it, so its texture has
    // to be quoted here already.
    if (type == "TE_MDL_ANIM")
        return {{"model", {StandardMeshPath(texture)}},
                {"subMesh", {"0", "(frame " + ParconQuote(texture) + ")"}},
                {"alwaysUpdate", {"1"}}};
    if (type == "SHAFT") return {{"img", {texture}}, {"height", {"10"}}};
    if (type == "TORCH") return {{"model", {StandardMeshPath(texture)}}, {"frame", {texture}}};
    if (type == "WATERFALL")
        return {{"model", {StandardMeshPath(texture)}}, {"img", {texture}}, {"color", {"1", "1", "1", "1"}}};
    if (type == "TE_PARTICLE")
        return {{"name", {StandardParticleSystemPath(texture)}},
                {"texture", {texture}},
                {"width", {"20"}},
                {"height", {"20"}},
                {"alwaysUpdate", {"1"}}};
    return {};
}

std::string StandardParticleSystemPath(const std::string& texture) { return texture + ".par"; }

bool WriteStandardParticleSystem(const std::string& root, const std::string& path, std::string* error)
{
    // Still white particles, 40 a second, 12 units across, living 1.5 s: with additive blending
    // they show their texture's colour on a dark background.
    return fxgen::WriteParticleSystemFile({fxgen::ParticleGeneratorDescription::Still(40, 12, 0xFFFFFF, 255, 1500)},
                                          path, root, error);
}

// Stops at the first failure and leaves the files written so far in place. With an empty texture
// only the definition is written and colour is not read; otherwise colour must point to three
// bytes.
bool WriteEffectDefinition(const EffectDefinition& definition, const std::string& root, const std::string& texture,
                           const std::uint8_t colour[3], std::string* error)
{
    if (!Write(root, definition.path, GenerateDefinitionText(definition.rows), error)) return false;
    if (!texture.empty()) {
        // Frames from a mask: the one frame of a sprite or a weapon fire carries the number 0.
        const bool masked =
            definition.type == "TE_ANIM" || definition.type == "TE_WEAPONFIRE" || definition.type == "TE_SHOCKWAVE";
        const std::string image = masked ? texture + "0" : texture;
        if (!Write(root, image + ".tga", MakeSolidTga(32, 32, colour), error)) return false;
        if (definition.type == "TE_PARTICLE" &&
            !WriteStandardParticleSystem(root, StandardParticleSystemPath(texture), error))
            return false;
        if (!WriteStandardMesh(definition.type, root, texture, error)) return false;
    }
    return true;
}

// The base name is what follows the last separator, "fall" for "data\fx\fall". Without a separator
// find_last_of gives npos, and adding 1 wraps it to 0, which keeps the whole name.
bool WriteStandardMesh(const std::string& type, const std::string& root, const std::string& texture, std::string* error)
{
    // A mesh names its sub-mesh's texture beside itself: the effect's own texture (the torch's body
    // gets a brown one of its own).
    const std::string base = texture.substr(texture.find_last_of("\\/") + 1);
    // An upright quad 2 wide and 2 high standing on its base, its front face along the placed
    // direction: the animated mesh and the waterfall; a box 0.2 wide and 0.5 high: the torch's body.
    if (type == "TE_MDL_ANIM" || type == "WATERFALL") {
        // The corners run around the edge so that their winding faces -y, the same way as the
        // normal passed below: the first two edges, (0, 0, 2) and (-2, 0, 0), have the cross
        // product (0, -4, 0).
        const Vector3 corners[4] = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}};
        return Write(root, StandardMeshPath(texture),
                     WriteMdl2({MakeQuadSubMesh(base, corners, Vector3(0.0f, -1.0f, 0.0f))}), error);
    }
    if (type == "TORCH") {
        const std::uint8_t brown[3] = {90, 60, 30};
        // The image takes the "_body" name the box refers to and lands in the mesh's own
        // directory. If it cannot be written, the mesh is not attempted.
        return Write(root, texture + "_body.tga", MakeSolidTga(8, 8, brown), error) &&
               Write(
                   root, StandardMeshPath(texture),
                   WriteMdl2({MakeBoxSubMesh(base + "_body", Vector3(-0.1f, -0.1f, 0.0f), Vector3(0.1f, 0.1f, 0.5f))}),
                   error);
    }
    // Having nothing to write counts as success, so WriteEffectDefinition can call this for any
    // type.
    return true;
}
