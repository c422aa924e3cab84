// Copies of the effect kinds: CopyFrom through the object base takes the kind's own settings and
// shares its frames and texture, as Clone does.
#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "fx/FxCross.h"
#include "fx/FxCrossEx.h"
#include "fx/FxMpModel.h"
#include "fx/FxTube.h"

namespace {

class FxCopyTest : public fxtest::FxTest {};

// What a copy of a loaded effect shows: its life, its file, and its frames or texture.
template <typename Kind>
void ExpectCopyTakesTheSettings(const std::string& file)
{
    SCOPED_TRACE(file);
    Kind loaded;
    loaded.Load(file);
    ASSERT_EQ(loaded.lifeTime, 7.0f);
    Kind copied;
    WorldObject& base = copied;
    base.CopyFrom(loaded);
    std::unique_ptr<WorldObject> made = loaded.Clone();
    const auto* cloned = dynamic_cast<const Kind*>(made.get());
    ASSERT_NE(cloned, nullptr) << "a clone is of the kind";
    for (const Kind* copy : {static_cast<const Kind*>(&copied), cloned}) {
        EXPECT_EQ(copy->lifeTime, 7.0f);
        EXPECT_EQ(copy->fileName, file);
        if constexpr (std::is_same_v<Kind, FxMpModel>) {
            ASSERT_NE(loaded.texture, nullptr);
            EXPECT_EQ(copy->texture, loaded.texture) << "the same registry texture";
        } else {
            EXPECT_EQ(copy->frames.Count(), 2) << "the frames are shared";
            EXPECT_EQ(copy->frames.Get(), loaded.frames.Get());
        }
    }
    // The copies keep what they share after the effect they were copied from is gone.
    auto again = std::make_unique<Kind>();
    again->Load(file);
    Kind second;
    second.CopyFrom(*again);
    again.reset();
    if constexpr (std::is_same_v<Kind, FxMpModel>)
        EXPECT_NE(second.texture, nullptr);
    else
        EXPECT_EQ(second.frames.Count(), 2);
}

TEST_F(FxCopyTest, CopiesOfTheTrailTubeAndModelKindsTakeTheirSettings)
{
    const auto framed = [](const char* name, const char* kind) {
        return fxkind::Effect(name, kind).Key("lifeTime", {"7"}).Key("fileNameMask", {"frame%d", "2"});
    };
    ExpectCopyTakesTheSettings<FxCross>(fxkind::WriteEffect(framed("cross", "fxcross")));
    ExpectCopyTakesTheSettings<FxCrossEx>(fxkind::WriteEffect(framed("ribbon", "fxcrossEx")));
    ExpectCopyTakesTheSettings<FxTube>(fxkind::WriteEffect(framed("tube", "fxtube")));
    ExpectCopyTakesTheSettings<FxMpModel>(
        fxkind::WriteEffect(fxkind::Effect("model", "fxmpmodel").Key("lifeTime", {"7"}).Key("texture", {"skin.tga"})));
}

} // namespace
