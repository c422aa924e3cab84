// Models drawn through the real render device, read back pixel by pixel: a generated MDL2 box
// with a texture animation lands where its placement puts it and shows the frame its times give,
// its baked lighting gives the documented factors, a dynamic light brightens it by its
// attenuation, a texture named with its extension draws, a frame animation moves it, picking hits
// it, and the translucent and opaque passes split its sub-meshes.
#include "core/engine/DisplayTestUtil.h"

#include "SceneTestUtil.h"
#include "core/engine/Engine.h"
#include "core/engine/MaterialState.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "graphics/TextureRegistry.h"
#include "scene/Model.h"
#include "tests/graphics/ImageFixtures.h"

using displaytest::DisplayFixture;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

constexpr std::uint32_t kBackground = 0x202020u;

// A 4 x 4 TGA of one colour (0xRRGGBB), fully opaque.
std::string SolidTga(std::uint32_t rgb)
{
    imagefix::TgaSpec spec;
    spec.width = spec.height = 4;
    spec.depth = 32;
    spec.descriptor = 0x28;
    return imagefix::MakeTgaRaw(spec, std::vector<std::uint32_t>(16, 0xFF000000u | rgb));
}

// A box whose mesh z runs from z0 to z1 (world height once placed) and whose mesh y is thin (the
// world depth), so that a camera looking along +z sees its -z face.
MdlSubMeshData Slab(const std::string& texture, float z0, float z1)
{
    return MakeBoxSubMesh(texture, Vector3(-20, -0.25f, z0), Vector3(20, 0.25f, z1));
}

class ModelDrawTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        // The light points into the screen, so the faces towards the camera bake at full light
        // (the default light from above gives a vertical face 0.65 of it).
        location.lightDirection = Vector3(0, 0, 1);
        dir.Write("data\\models\\red.tga", SolidTga(0xFF0000u));
        dir.Write("data\\models\\green.tga", SolidTga(0x00FF00u));
        dir.Write("data\\models\\white.tga", SolidTga(0xFFFFFFu));
        // Both faces of every sub-mesh are drawn: the test does not depend on the winding.
        dir.Write("data\\models\\slab.mat", "red twosided\r\nwhite twosided\r\n");
        scenetest::WriteModel(dir, "data\\models\\slab.mdl", {Slab("red", 10, 50)});
        scenetest::WriteModel(dir, "data\\models\\lit.mdl", {Slab("white", 10, 50)});
        dir.Write("data\\models\\lit.mat", "white twosided\r\n");
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kBackground, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        // Pixel units, y up, looking along +z from in front of the scene.
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
        for (int stage = 0; stage < 1; ++stage) {
            renderDevice->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTFN_POINT);
            renderDevice->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTFG_POINT);
        }
    }
    void TearDown() override
    {
        models.clear();
        lights.Clear();
        MdlMeshCache::Clear();
        textureRegistry.Clear();
        DisplayFixture::TearDown();
    }

    MODEL& Place(const char* file, const Vector3& at)
    {
        models.push_back(std::make_unique<MODEL>());
        MODEL& m = *models.back();
        m.owner = &location;
        m.SetMesh(file);
        m.SetPosition(at);
        return m;
    }

    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // A fresh frame after Finish.
    void Again()
    {
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kBackground, 1.0f, 0);
        renderDevice->BeginScene();
    }
    int Row(int y) const { return kHeight - 1 - y; }

    GameDir dir;
    LightManager lights; // the location's dynamic lights, when a test gives it some
    TestLocation location;
    std::vector<std::unique_ptr<MODEL>> models;
};

} // namespace

TEST_F(ModelDrawTest, ABoxLandsWherePlacedAndShowsTheCurrentAnimationFrame)
{
    MODEL& m = Place("data\\models\\slab.mdl", Vector3(80, 0, 0));
    ASSERT_EQ(m.mesh->SubMeshCount(), 1);
    EXPECT_EQ(m.mesh->subMeshes[0]->material.flags, kMaterialTwoSided);
    m.textureAnims = std::make_unique<MeshTextureAnims>();
    InitTextureAnims(*m.mesh, *m.textureAnims);
    Parcon parser;
    const std::string text = "(s (frame \"data\\models\\red\" 0.25) (frame \"data\\models\\green\" 0.25))";
    parser.ParseMemory(text.data(), text.size(), "anim");
    ASSERT_TRUE(m.textureAnims->ReadSubMesh(0, ParconCursor(parser.Root()->At(1), 0)));
    LoadPendingRegistryTextures();
    actFrameTime = 0.3; // past the first frame: green
    m.UpdateFrame();
    m.Render(0, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(30)), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 62, Row(12)), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 98, Row(48)), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 80, Row(55)), kBackground);
    EXPECT_EQ(Pixel(img, 57, Row(30)), kBackground);
    EXPECT_EQ(Pixel(img, 80, Row(5)), kBackground);
}

TEST_F(ModelDrawTest, TheFrameShownFollowsTheFrameTimesAcrossWrapsAndSkips)
{
    MODEL& m = Place("data\\models\\slab.mdl", Vector3(80, 0, 0));
    m.textureAnims = std::make_unique<MeshTextureAnims>();
    InitTextureAnims(*m.mesh, *m.textureAnims);
    Parcon parser;
    const std::string text = "(s (frame \"data\\models\\red\" 0.25) (frame \"data\\models\\green\" 0.5)"
                             " (frame \"data\\models\\white\" 0.25))";
    parser.ParseMemory(text.data(), text.size(), "anim");
    ASSERT_TRUE(m.textureAnims->ReadSubMesh(0, ParconCursor(parser.Root()->At(1), 0)));
    LoadPendingRegistryTextures();
    // One cycle lasts 1 s: red until 0.25 into it, green until 0.75, white until 1.
    const struct {
        double step;
        std::uint32_t colour;
        const char* when;
    } steps[] = {
        {0.0, 0xff0000u, "0 s: the first frame"},
        {0.1, 0xff0000u, "0.1 s"},
        {0.2, 0x00ff00u, "0.3 s"},
        {0.4, 0x00ff00u, "0.7 s: the long frame"},
        {0.1, 0xffffffu, "0.8 s"},
        {0.25, 0xff0000u, "1.05 s: round to the first again"},
        {1.0, 0xff0000u, "2.05 s: a whole cycle in one step"},
        {0.75, 0xffffffu, "2.8 s: two frames passed in one step"},
    };
    for (const auto& s : steps) {
        actFrameTime = s.step;
        m.UpdateFrame();
        m.Render(0, 0);
        const auto img = Finish();
        ASSERT_FALSE(img.empty());
        EXPECT_EQ(Pixel(img, 80, Row(30)), s.colour) << s.when;
        Again();
    }
}

TEST_F(ModelDrawTest, ADynamicLightBrightensTheModelsItReaches)
{
    // Baked in a dim light; a white dynamic light sits at the centre of one model, so that every
    // corner is at the same distance d and takes c + (255 - c) x (1 - d / range) in each byte.
    location.lightColour = Vector3(0.25f, 0.5f, 0.75f);
    lights.Init();
    location.lights = &lights;
    MODEL& lit = Place("data\\models\\lit.mdl", Vector3(40, 0, 0));
    MODEL& far = Place("data\\models\\lit.mdl", Vector3(120, 60, 0));
    for (MODEL* m : {&lit, &far}) {
        m->GetTransform();
        m->UpdateBounds(); // the sphere the lights are looked for in
    }
    LoadPendingRegistryTextures();
    ASSERT_GT(lit.radius, 20.0f);
    const float range = 2.5f * lit.radius; // short of the other model
    D3DLIGHT7 light{};
    MakePointLight(&light, lit.centre, 0xFFFFFFFFu, range, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(lights.AddLight(&light, kLightDynamic), nullptr);
    lit.Render(0, 0);
    far.Render(0, 0);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    const std::uint32_t unlit = Pixel(img, 120, Row(90));
    const std::uint32_t shaded = Pixel(img, 40, Row(30));
    const float att = 1.0f - lit.radius / range;
    for (int shift : {16, 8, 0}) {
        const int c = static_cast<int>((unlit >> shift) & 0xff);
        EXPECT_NEAR(c, static_cast<int>(255 * (shift == 16 ? 0.25f : shift == 8 ? 0.5f : 0.75f)), 1);
        EXPECT_NEAR(static_cast<int>((shaded >> shift) & 0xff), static_cast<int>(c + (255 - c) * att), 1) << shift;
    }

    // With dynamic lights switched off the model shows its baked colour.
    Again();
    lights.SetDynamicLights(false);
    lit.Render(0, 0);
    img = Finish();
    EXPECT_EQ(Pixel(img, 40, Row(30)), unlit);
}

TEST_F(ModelDrawTest, ATextureNamedWithOrWithoutItsExtensionIsDrawn)
{
    // Modelling tools store the painted file's name ("textures\crate.tga"); hand-made meshes
    // name the texture alone. Both draw data\models\crate.tga.
    dir.Write("data\\models\\crate.tga", SolidTga(0x0000FFu));
    scenetest::WriteModel(dir, "data\\models\\stored.mdl", {Slab("textures\\crate.tga", 10, 50)});
    dir.Write("data\\models\\stored.mat", "crate.tga twosided\r\n");
    scenetest::WriteModel(dir, "data\\models\\bare.mdl", {Slab("CRATE", 10, 50)});
    dir.Write("data\\models\\bare.mat", "crate twosided\r\n");
    MODEL& stored = Place("data\\models\\stored.mdl", Vector3(40, 0, 0));
    MODEL& bare = Place("data\\models\\bare.mdl", Vector3(120, 0, 0));
    ASSERT_EQ(stored.mesh->subMeshes[0]->name, "crate.tga");
    EXPECT_EQ(stored.mesh->subMeshes[0]->material.flags, kMaterialTwoSided) << "its material keeps the extension";
    stored.Render(0, 0);
    bare.Render(0, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 40, Row(30)), 0x0000ffu);
    EXPECT_EQ(Pixel(img, 120, Row(30)), 0x0000ffu);
}

TEST_F(ModelDrawTest, BakedLightingGivesTheDocumentedFactors)
{
    location.lightColour = Vector3(1.0f, 0.5f, 1.0f);
    location.lightDirection = Vector3(0, 0, 1);
    MODEL& facing = Place("data\\models\\lit.mdl", Vector3(40, 0, 0));
    facing.GetTransform(); // bakes
    location.lightDirection = Vector3(0, 0, -1);
    MODEL& away = Place("data\\models\\lit.mdl", Vector3(120, 0, 0));
    away.GetTransform();
    location.lightDirection = Vector3(0, -1, 0);
    MODEL& across = Place("data\\models\\lit.mdl", Vector3(80, 0, 0));
    across.GetTransform();
    LoadPendingRegistryTextures();
    facing.Render(0, 0);
    away.Render(0, 0);
    across.Render(0, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Full light in the light's colour; 0.3 of it for a face turned away from the light.
    const std::uint32_t full = Pixel(img, 40, Row(30));
    EXPECT_EQ(full >> 16, 0xffu);
    EXPECT_NEAR(static_cast<int>((full >> 8) & 0xff), 127, 1);
    const std::uint32_t dim = Pixel(img, 120, Row(30));
    EXPECT_NEAR(static_cast<int>(dim >> 16), 76, 1);
    EXPECT_NEAR(static_cast<int>((dim >> 8) & 0xff), 38, 1);
    // Light from above meets the upright face at 90 degrees: halfway from 0.3 to 1, so 0.65.
    const std::uint32_t half = Pixel(img, 80, Row(30));
    EXPECT_NEAR(static_cast<int>(half >> 16), 165, 1);
    EXPECT_NEAR(static_cast<int>((half >> 8) & 0xff), 82, 1);
}

TEST_F(ModelDrawTest, AFrameAnimationMovesTheDrawnBox)
{
    scenetest::WriteModel(dir, "data\\models\\k0.mdl", {Slab("red", 10, 30)});
    scenetest::WriteModel(dir, "data\\models\\k1.mdl", {Slab("red", 50, 70)});
    dir.Write("data\\models\\k0.mat", "red twosided\r\n");
    MODEL& m = Place("data\\models\\k0.mdl", Vector3(80, 0, 0));
    Parcon parser;
    const std::string text = "(anim (name \"rise\") (frameTime 1) (frame \"data\\models\\k0.mdl\")"
                             " (frame \"data\\models\\k1.mdl\"))";
    parser.ParseMemory(text.data(), text.size(), "anim");
    auto anim = std::make_unique<MdlFrameAnim>();
    ASSERT_TRUE(anim->Read(ParconCursor(parser.Root()->At(1), 0)));
    m.AddFrameAnim(std::move(anim));
    ASSERT_TRUE(m.PlayAnim("rise", 1, 1));
    LoadPendingRegistryTextures();
    m.visible = true;
    actFrameTime = 0.5; // halfway: the box 20 units up, from 30 to 50
    m.UpdateFrame();
    m.Render(0, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(40)), 0xff0000u);
    EXPECT_EQ(Pixel(img, 80, Row(20)), kBackground);
    EXPECT_EQ(Pixel(img, 80, Row(60)), kBackground);
    // Picking follows the animated vertices too.
    Vector3 hit;
    EXPECT_TRUE(m.IntersectRay(Vector3(90, 40, -10), Vector3(90, 40, 10), &hit, false, false, nullptr));
    EXPECT_NEAR(hit.z, -0.25f, 1e-4f);
    EXPECT_NEAR(hit.y, 40.0f, 1e-3f);
    EXPECT_FALSE(m.IntersectRay(Vector3(90, 20, -10), Vector3(90, 20, 10), &hit, false, false, nullptr));
}

TEST_F(ModelDrawTest, TranslucentModelsDrawOnlyInTheTranslucentPassWithTheirAlpha)
{
    MODEL& m = Place("data\\models\\lit.mdl", Vector3(80, 0, 0));
    m.GetTransform();
    LoadPendingRegistryTextures();
    m.fadeAlpha = 128;
    m.Render(0, 0); // opaque pass: nothing of a fading model
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(30)), kBackground);
    renderDevice->BeginScene();
    m.Render(1, 0);
    img = Finish();
    const std::uint32_t blended = Pixel(img, 80, Row(30));
    // Half of white over the dark background.
    EXPECT_NEAR(static_cast<int>(blended & 0xff), (255 * 128 + 0x20 * 127) / 255, 2);
}

TEST_F(ModelDrawTest, VerticalMotionBendsTheTopAndLeavesAFlatMeshWhole)
{
    MODEL& m = Place("data\\models\\slab.mdl", Vector3(80, 0, 0));
    m.GetTransform();
    LoadPendingRegistryTextures();
    m.vMoveFrequency = 1.0f;
    m.motion.Set(10, 0, 0); // the top moves 10 units along +x, the foot stays
    m.Render(0, 0);
    // A mesh without height (flat in its z) has nothing to bend: it is drawn as it is.
    MdlMesh flat;
    const Vector3 q[4] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    ASSERT_TRUE(scenetest::ReadMdl(flat, WriteMdl2({MakeQuadSubMesh("none", q, {0, 0, -1})})));
    flat.subMeshes[0]->material.flags = kMaterialTwoSided;
    Matrix43 at;
    at.SetIdentity();
    at.t.Set(20, 90, 0);
    // Bending applies to baked colours: white ones.
    const MdlLitColours lit{std::vector<std::uint32_t>(4, 0xFFFFFFFFu)};
    MdlDrawParams params;
    params.litColours = &lit;
    params.untextured = true;
    const Vector3 bend(10, 0, 0);
    params.bend = &bend;
    flat.Draw(at, params);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 105, Row(48)), 0xff0000u); // right of the foot, near the top
    EXPECT_EQ(Pixel(img, 105, Row(12)), kBackground);
    EXPECT_EQ(Pixel(img, 62, Row(12)), 0xff0000u);
    EXPECT_EQ(Pixel(img, 62, Row(48)), kBackground);
    EXPECT_EQ(Pixel(img, 20, Row(90)), 0xffffffu);
}
