// Generated locations: ".trn" text made from a small description, with the textures (TGA), the
// cell-model and object meshes (MDL2) it names, for the tests, the fuzz seeds, the benchmarks and
// the demo data. The text is written here from the description alone (not through the engine's
// location writer), so a reader test compares two independent implementations.
//
// A description file (Parcon) holds one list per location:
//
//     (location "data\locations\demo\demo.trn"
//         (size 16 16 50 0.5)                      # cells across and down, cell size, height factor
//         (name "demo") (bio "forest") (music "data\music\theme")
//         (fog 400 1500)                           # start and end distance
//         (bkgColor 100 140 190 255) (lightColor 255 245 230) (waterColor 20 70 150)
//         (texture "data\locations\demo\grass" 1 80 150 60)   # texture, terrain code, colour
//         (waterTexture "data\locations\demo\water" 60 110 200)
//         (level 2 2 5 5 1)                        # vertices x0 z0 .. x1 z1 (inclusive) at a level
//         (code 0 0 4 4 11)                        # vertices x0 z0 .. x1 z1 with a terrain code
//         (water 8 8 11 11 1 -1)                   # cells x0 z0 .. x1 z1: water depth and level
//         (slope "data\locations\demo\slope.mdl" "rock")  # cell-model mesh and its texture name
//         (slope "data\locations\demo\slope.mdl" "rock" 1)  # the same, as the editor's cell
//                                                  # models of key 1 (see slopeKey)
//         (slope "data\locations\demo\slope.mdl" "rock" 1 "editor")  # the editor's set only: the
//                                                  # location's own steps stay sloping ground
//         (model "data\locations\demo\crate.mdl" 120 -40 30 12)  # a MODEL at x z, heading, scale
//         (mesh "data\locations\demo\tree.mdl"   # a model's mesh made of parts, z up, each in a
//             (box "bark" 96 64 40 -0.2 -0.2 0 0.2 0.2 1.2)  # tile of its own colour: a box
//             (pyramid "leaves" 40 110 40 -1 -1 1 1 1 3))    # from its low to its high corner; a
//                                                  # pyramid from its base (low corner's z) up to
//                                                  # its apex over the middle (high corner's z)
//         (teleport -200 -200)                     # a TELEPORT developer object at x z
//         (teleport 300 0 "data\objects\gate.def" "data\locations\b\b.trn")  # with its
//                                                  # definition file and the location it leads to
//         (object "data\actors\hero.hero" 0 0 trace)  # a game object of the ".dyn" file at x z
//                                                  # (trace: the one the camera follows)
//         (effect TE_FOG "data\fx\mist.fog" 0 0 10 1 1 1 "")  # a terrain effect: type, definition,
//                                                  # x z, height above ground, scale, extra init values
//         (effectDefinition TE_FOG "data\fx\mist.fog" "data\fx\mist" 200 200 210)  # the standard
//                                                  # definition of a class with its texture and colour
//                                                  # (written by trngen with the terrain-effect generator)
//         (fxPoint "data\fx\torch.fxlight" 10 30 -20)  # an FX_POINT developer object at x y z
//         (point "gate" -150 200)                  # a POINT developer object named "gate" at x z
//         (mouseAction "data\objects\arch.def" 350 -100 90 52 11 124)  # a MOUSE_ACTION box at x z,
//                                                  # heading, half-widths across and along, height
//         (picture 150 180 210 70 150 60)          # the loading picture "<stem>.tga" beside the
//                                                  # ".trn": a sky colour over a ground colour
//         (cam 0 400 600 0 -0.6 -1))               # camera position and direction
//
// Cells whose corners stand on different levels get a cell model of the slope mesh (one table
// entry per corner pattern met); a level map without a slope mesh leaves them bare. A cell model
// lies on its cell's lowest level and brings the step's relief itself: each entry names a mesh of
// its own relief beside the slope mesh ("slope_0022.mdl": its corners 0, 0, 1 and 1 level up, in
// half levels), written along with the flat slope mesh itself. Every path
// written must be a relative data path without ".."; they are written below an output directory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/MdlMesh.h"

struct GeneratedTexture {
    std::string name; // data path without extension; written as name + ".tga"
    int code = 1;
    std::uint8_t colour[3] = {128, 128, 128};
};

struct GeneratedRect {
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    int value = 0;
    int second = 0; // water: the water level
};

struct GeneratedObject {
    std::string model;
    float x = 0.0f, z = 0.0f;
    float heading = 0.0f; // degrees
    float scale = 12.0f;
    std::string name;
};

// A terrain-effect record: its type string as written (any case: readers must skip unknown
// ones), its definition file, the extra values of its "init" list, where it stands and its scale.
struct GeneratedEffect {
    std::string type;
    std::string definition;
    std::string extra; // written after the quoted definition name, e.g. a wave generator's radius
    float x = 0.0f, z = 0.0f;
    float height = 0.0f; // above the ground
    Vector3 scale{1.0f, 1.0f, 1.0f};
    std::string name; // the record's "_name" when not empty
};

// A terrain-effect definition to write beside the location: the class's standard definition in one
// solid-colour texture (tools/terrain_effects/TerrainEffectGenerator.h writes it).
struct GeneratedEffectDefinition {
    std::string type;
    std::string path;    // the definition file's data path
    std::string texture; // data path without extension
    std::uint8_t colour[3] = {128, 128, 128};
};

// A part of a generated mesh: a box between its corners, or a four-sided pyramid standing on the
// low corner's z with its apex at the high corner's z over the middle; its texture names its tile
// of the mesh's texture, in one colour (parts of one texture name share the tile).
struct GeneratedMeshPart {
    bool pyramid = false;
    std::string texture;
    std::uint8_t colour[3] = {128, 128, 128};
    Vector3 lo, hi;
};

// A mesh of the location's models (props: trees, rocks, fences, the gate's arch), written with its
// texture; it replaces a mesh of that path written before. All its parts are one sub-mesh with one
// texture ("<file stem>_parts" beside the mesh: a 32 x 32 tile of each part's colour, stacked), so
// that a prop costs one draw and one texture change instead of one a part.
struct GeneratedMesh {
    std::string path;
    std::vector<GeneratedMeshPart> parts;
};

// An FX_POINT developer object: the effect file it holds (spawned while the point is enabled) at a
// place (y above the ground under it).
struct GeneratedFxPoint {
    std::string file;
    Vector3 position;
};

// The definition file and destination of a TELEPORT (either empty: none).
struct GeneratedTeleportLink {
    std::string definition;
    std::string destination; // the file key of the location it leads to
};

// A game object of the location's ".dyn" file (beside the ".trn", same stem): its definition
// file, where it stands on the ground, and whether it is the traced one.
struct GeneratedDynamic {
    std::string file;
    float x = 0.0f, z = 0.0f;
    bool trace = false;
};

// A POINT developer object (a named place scripts send actors to) on the ground at x z.
struct GeneratedPoint {
    std::string name;
    Vector3 position;
};

// A MOUSE_ACTION developer object: a box on the ground at x z that takes the clicks on it (its
// definition names the script functions a click and the pointer over it call). Its box is the
// developer marker scaled to half-widths across and along the heading and a height, the way a
// model of that heading is turned: laid over a model, it takes the clicks on the model.
struct GeneratedMouseAction {
    std::string definition;
    float x = 0.0f, z = 0.0f;
    float heading = 0.0f; // degrees
    float across = 1.0f, along = 1.0f, height = 2.0f;
};

struct LocationDescription {
    std::string path = "data\\locations\\generated\\generated.trn";
    int width = 8;
    int height = 8;
    float cellSize = 50.0f;
    float heightFactor = 0.5f;
    std::string name;
    std::string bio;
    std::string music;
    std::optional<std::pair<int, int>> fog;
    std::uint8_t bkgColor[4] = {90, 120, 160, 255};
    std::uint8_t lightColor[3] = {255, 255, 255};
    std::uint8_t waterColor[3] = {0, 34, 153};
    std::vector<GeneratedTexture> textures;
    std::vector<GeneratedTexture> waterTextures;
    std::vector<GeneratedRect> levels;
    std::vector<GeneratedRect> codes;
    std::vector<GeneratedRect> water;
    std::string slopeMesh;    // empty: no cell models
    std::string slopeTexture; // texture name of the slope mesh (in its directory)
    // With a key, the slope mesh is the location editor's cell-model set of that key: an entry for
    // every corner pattern of levels up to two apart and of ramp sub-steps (0..3), so that levels
    // and ramps made with that brush code show; the vertices carry the key. Without one, only
    // the patterns the levels meet, under key 0.
    std::optional<int> slopeKey;
    // The editor's set only: the steps of the levels above keep no cell models and are drawn as
    // sloping ground (steps of more than two levels have no pattern in the set).
    bool slopeEditorOnly = false;
    std::vector<GeneratedObject> objects;
    std::vector<GeneratedMesh> meshes;
    std::vector<GeneratedEffect> effects; // written after the objects
    std::vector<GeneratedEffectDefinition> effectDefinitions;
    std::vector<Vector3> teleports;                   // x and z used; y from the ground
    std::vector<GeneratedTeleportLink> teleportLinks; // by the index of teleports; missing: none
    std::vector<GeneratedDynamic> dynamics;           // written to the ".dyn" file when there are any
    std::vector<GeneratedFxPoint> fxPoints;
    std::vector<GeneratedPoint> points;             // written after the FX points
    std::vector<GeneratedMouseAction> mouseActions; // written after the points
    std::optional<std::pair<Vector3, Vector3>> camera;
    // The loading picture's sky and ground colours; none: no picture written.
    std::optional<std::array<std::uint8_t, 6>> picture;

    // The level and terrain code of a vertex after the rectangles.
    int LevelAt(int column, int row) const;
    int CodeAt(int column, int row) const;
    // The world position of a vertex (grid centred on the origin).
    Vector3 VertexPosition(int column, int row) const;
    // The ground height under (x, z) (the nearest vertex's height: objects stand on flat ground).
    float GroundAt(float x, float z) const;
};

// The ".trn" text of the description.
std::string GenerateTrnText(const LocationDescription& d);

// The ".dyn" text of the description's game objects (ids from 1 in order).
std::string GenerateDynText(const LocationDescription& d);

// The files of a generated location below root: the ".trn" text, the ".dyn" text when it has
// game objects, every texture, the slope mesh, the described meshes with their textures and the
// other object meshes (a textured box, when the model file does not exist yet). False with the
// reason when a path is refused or a file cannot be written.
bool WriteGeneratedLocation(const LocationDescription& d, const std::string& root, std::string* error);

// Reads the "location" lists of a description text. False with the reason (keyword and file) on
// the first fault; no partial description is returned.
bool ParseLocationDescriptions(const std::string& text, const char* fileName, std::vector<LocationDescription>* out,
                               std::string* error);

// The sub-mesh of a described mesh: its parts in description order, each mapped onto its tile.
std::vector<MdlSubMeshData> GeneratedMeshSubMeshes(const GeneratedMesh& mesh);
// The name of a described mesh's texture (in the mesh's directory) and its bytes (a TGA).
std::string GeneratedMeshTextureName(const GeneratedMesh& mesh);
std::string GeneratedMeshTexture(const GeneratedMesh& mesh);

// The bytes of an uncompressed 24-bit TGA of w x h pixels in one colour with a faint checker.
std::string MakeSolidTga(int w, int h, const std::uint8_t colour[3]);
// The same with the rows above the split (0..1 from the top) in the top colour, the others in the
// bottom colour.
std::string MakeBandedTga(int w, int h, const std::uint8_t top[3], const std::uint8_t bottom[3], float split);
