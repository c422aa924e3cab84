// The arm drawn through the real render device and read back: both textured boxes where the
// model matrix puts them, the second box turned by "raise" while the first stays, the opaque and
// translucent passes split by the current vertex colour, drawing again without a pose change
// and the vertex copies of shells and shadows drawn in world coordinates.
#include "core/engine/DisplayTestUtil.h"

#include "ModelTestUtil.h"
#include "core/engine/Engine.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "tests/graphics/ImageFixtures.h"

using displaytest::DisplayFixture;

namespace {

constexpr std::uint32_t kDrawBackground = 0x202020u;

std::string SolidTga(std::uint32_t rgb)
{
    imagefix::TgaSpec spec;
    spec.width = spec.height = 4;
    spec.depth = 32;
    spec.descriptor = 0x28;
    return imagefix::MakeTgaRaw(spec, std::vector<std::uint32_t>(16, 0xFF000000u | rgb));
}

class ModelDrawFixture : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        dir = std::make_unique<modeltest::ArmDir>();
        dir->Write("data\\models\\arm\\arm.tga", SolidTga(0xFF0000u));
        model = cache.CreateModel(modeltest::kArm);
        ASSERT_NE(model, nullptr);
        LoadPendingRegistryTextures();
        // The arm's origin at pixel (60, 60), flattened in depth to lie inside the projection's
        // thin depth range.
        model->SetPosition(Vector3(60, 60, -0.5f));
        model->SetScale(Vector3(1, 1, 0.01f));
        model->SetDirection(Vector3(0, 0, 1));
        Begin();
    }
    void TearDown() override
    {
        GlobalVertexColor = 0xffffffffu;
        model.reset();
        cache.Clear();
        textureRegistry.Clear();
        dir.reset();
        DisplayFixture::TearDown();
    }
    void Begin()
    {
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kDrawBackground, 1.0f, 0);
        renderDevice->BeginScene();
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        // Pixel units, y up, looking along +z.
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
    }
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    int Row(int y) const { return kHeight - 1 - y; }

    Cal3DModelCache cache;
    std::unique_ptr<modeltest::ArmDir> dir;
    std::unique_ptr<Cal3DModel> model;
};

TEST_F(ModelDrawFixture, BothBoxesShowAndRaiseTurnsOnlyTheSecond)
{
    model->Draw(model->GetModelMatrix(), 2);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 70, Row(60)), 0xff0000u); // box 0
    EXPECT_EQ(Pixel(img, 90, Row(60)), 0xff0000u); // box 1
    EXPECT_EQ(Pixel(img, 80, Row(80)), kDrawBackground);
    EXPECT_EQ(Pixel(img, 110, Row(60)), kDrawBackground);

    ASSERT_TRUE(model->PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    model->Update(0.1f);
    Begin();
    model->Draw(model->GetModelMatrix(), 2);
    img = Finish();
    EXPECT_EQ(Pixel(img, 70, Row(60)), 0xff0000u); // box 0 stays
    EXPECT_EQ(Pixel(img, 90, Row(60)), kDrawBackground);
    // Box 1 now stands above or below arm_1 at x 80.
    EXPECT_TRUE(Pixel(img, 80, Row(75)) == 0xff0000u || Pixel(img, 80, Row(45)) == 0xff0000u);
    EXPECT_FALSE(model->Dirty());
}

TEST_F(ModelDrawFixture, PassesSplitOpaqueAndTranslucentDrawing)
{
    struct Case {
        std::uint32_t colour;
        int pass;
        bool drawn;
    };
    // clang-format off
    const Case cases[] = {
        {0xffffffffu, 0, true}, {0xffffffffu, 1, false},
        {0x00ffffffu, 0, true}, {0x00ffffffu, 1, false},
        {0x80ffffffu, 0, false}, {0x80ffffffu, 1, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour << " pass " << c.pass);
        GlobalVertexColor = c.colour;
        model->SetDirty(true);
        Begin();
        model->Draw(model->GetModelMatrix(), c.pass);
        const auto img = Finish();
        EXPECT_EQ(Pixel(img, 70, Row(60)) != kDrawBackground, c.drawn);
    }
}

TEST_F(ModelDrawFixture, CopiesAreDrawnInWorldCoordinates)
{
    // A shell at distance 0 is the model itself in world coordinates, in the shell's colour.
    for (auto& list : model->VertexCaches()) {
        for (SubmeshVertexCache& sub : list)
            model->BuildShellVertices(sub, model->GetModelMatrix(), 0.0f, 0xff00ff00u, 0, 0);
    }
    renderDevice->SetTexture(0, 0);
    ApplyRenderStateText("cm0"); // both faces: the test does not depend on the winding
    Matrix43 identity;
    identity.SetIdentity();
    renderDevice->SetWorld(identity);
    model->DrawVertexCopies();
    const auto img = Finish();
    EXPECT_EQ(Pixel(img, 70, Row(60)), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 90, Row(60)), 0x00ff00u);
    EXPECT_EQ(Pixel(img, 110, Row(60)), kDrawBackground);
}

} // namespace
