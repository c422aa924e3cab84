// The texture-stage cascade as a fragment program, for the cascades GL's fixed combiners cannot
// express: an argument that reads the specular colour (the combiners only see the diffuse one),
// and the multiply-add operations where GL_ATI_texture_env_combine3 is missing. Vertex
// processing stays fixed-function; the program does the stages, the specular sum and fog, and
// the alpha test still follows it.
//
// Pure text generation and decisions: no GL here.
#pragma once

#include <cstdint>
#include <string>

namespace rendev {

// One stage's operations and arguments, as Direct3D gives them.
struct StageOps {
    std::uint32_t colourOp = 0, colourArg1 = 0, colourArg2 = 0;
    std::uint32_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool operator==(const StageOps& o) const = default;
};

// Everything the generated program depends on.
struct StageProgramKey {
    std::uint32_t stageCount = 0; // stages before the first disabled one, at most 8
    StageOps stages[8];
    bool specularSum = false;  // add the specular colour after the stages
    std::uint32_t fogMode = 0; // 0 no fog, else D3DFOG_EXP, D3DFOG_EXP2 or D3DFOG_LINEAR
    bool operator==(const StageProgramKey& o) const = default;
};

// Whether GL's combiners (GL_COMBINE, with combine3 when present) compute the stage exactly.
bool FixedCombinersCan(const StageOps& stage, bool combine3);

// Whether a stage that reads the white texture (the stand-in for "no texture") gives its input
// colour unchanged, so that GL can leave the unit's texturing off and draw the same pixels
// without a texture read per pixel: each half passes the colour on (CURRENT, or DIFFUSE on the
// first stage, which is the same there) either selected alone or modulated by the texture, and
// an alpha half that is disabled passes it on too. Modifiers (complement, alpha replicate) and
// every other operation or argument read the white texture for real.
bool WhiteStagePassesColourOn(const StageOps& stage, bool firstStage);

// The GLSL 1.20 fragment shader of the cascade. Stage i samples uniform sampler2D "tex<i>" at
// gl_TexCoord[i] (divided by q), reads the texture factor as gl_TextureEnvColor[0], the diffuse
// and specular colours as gl_Color and gl_SecondaryColor, fog from gl_Fog and gl_FogFragCoord.
std::string StageFragmentShader(const StageProgramKey& key);

} // namespace rendev
