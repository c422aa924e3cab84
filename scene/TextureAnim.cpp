/*
 * Turns keyword lists into texture animations for the sub-meshes of a mesh and steps them through
 * time. Read expands file-name masks with MaskIndexes and FormatIndexMask and adds the frames,
 * each holding a texture registry reference that Clear gives back. InitTextureAnims sizes and
 * names the set, ReadSubMesh or SetAnim fills its entries, and Update advances them and copies the
 * results into the flat arrays. Update leaves the two lighting flag arrays alone, so a ReadSubMesh
 * has to be followed by RefreshFlags before they show the new switches.
 */
#include "scene/TextureAnim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/base/Log.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "scene/MdlMesh.h"

namespace {

// Most frames one mask list may name: as many textures as the device can hold.
constexpr int kMaxMaskFrames = 4096;
constexpr std::size_t kMaxMaskName = 511;

// A list may have no name, and strcmp must not be given null, so the name is tested first.
bool IsKey(const ParconNode* list, const char* key) { return list->Name() && std::strcmp(list->Name(), key) == 0; }

} // namespace

// Walks the mask once, copying plain text and rebuilding the conversion in spec. For example
// "fire%03d" with index 7 builds the spec "%03d" and gives "fire007". The result goes to out only
// at the very end, so each refusal leaves out as it was.
bool FormatIndexMask(const char* mask, int index, std::string& out)
{
    if (!mask) return false;
    // The mask comes from a data file, so it never reaches printf as a format: its text is copied
    // here, "%%" becomes one '%', and its one conversion (flags "-+ 0", a width and a precision of
    // at most two digits each, then d, i, u, x, X or o) is rebuilt from the characters checked
    // here, so a mask can neither read an argument that is not there, write through %n, nor ask
    // for a field wider than a texture name can be.
    std::string name;
    bool converted = false;
    for (const char* p = mask; *p; ++p) {
        if (*p != '%') {
            name += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            name += '%';
            continue;
        }
        if (converted) return false; // a second conversion
        std::string spec = "%";
        while (*p && std::strchr("-+ 0", *p)) spec += *p++;
        // The first pass reads the width, the second the precision, which is present only after a
        // dot. Three digits in either refuse the mask, so a field is at most 99 wide and fits in
        // number.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*p != '.') break;
                spec += *p++;
            }
            int digits = 0;
            for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) spec += *p;
            if (digits > 2) return false;
        }
        // strchr also finds the terminating zero, so the end of the mask is tested separately.
        // Without that test a mask ending in "%" would pass, and the loop's ++p would step beyond
        // the string.
        if (!*p || !std::strchr("diuxXo", *p)) return false;
        spec += *p;
        char number[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::snprintf(number, sizeof number, spec.c_str(), index);
#pragma GCC diagnostic pop
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof number) return false;
        name.append(number, static_cast<std::size_t>(n));
        converted = true;
        if (name.size() > kMaxMaskName) return false;
    }
    // Text after the conversion is measured only here. A mask without a conversion is refused too,
    // since it would give the same name for every index.
    if (!converted || name.size() > kMaxMaskName) return false;
    out = std::move(name);
    return true;
}

std::vector<int> MaskIndexes(ParconCursor& cursor)
{
    // With no number after the mask these values stay, giving the single index 0. One number is a
    // count: 3 gives 0, 1, 2. Two numbers are inclusive bounds: 5 and 7 give 5, 6, 7.
    int first = 0, last = 0;
    if (cursor.NextIsLeaf()) {
        const int a = cursor.NextInt();
        if (cursor.NextIsLeaf()) {
            first = a;
            last = cursor.NextInt();
        } else {
            last = a - 1;
        }
    }
    std::vector<int> indexes;
    // The difference is taken in long long because two distant ints could overflow int. Bounds 0
    // and 4095 name 4096 frames and pass; 0 and 4096 are refused. A reversed range, or a count of
    // 0, gives an empty list without a log line.
    if (last < first || static_cast<long long>(last) - first >= kMaxMaskFrames) {
        if (last >= first)
            traceLog->Printf("Frame list of %lld names refused\n", static_cast<long long>(last) - first + 1);
        return indexes;
    }
    for (int i = first; i <= last; ++i) indexes.push_back(i);
    return indexes;
}

// ---------------------------------------------------------------- TextureAnim

TextureAnim::~TextureAnim() { Clear(); }

// Also drops subMeshName, which is why ReadSubMesh saves it around a Read. The two random switches
// outlast the call, so a Read whose lists don't mention them keeps their earlier values.
void TextureAnim::Clear()
{
    for (TextureEntry* t : frames) textureRegistry.Release(t);
    frames.clear();
    frameTimes.clear();
    time = 0.0f;
    current = 0;
    moveU = moveV = offsetU = offsetV = 0.0f;
    noShadow = noTLight = false;
    colour = 0;
    waterColor = averageColor = false;
    subMeshName.reset();
}

// The only place where Read adds to both vectors, which must keep equal lengths because Advance
// indexes frameTimes with a frame number. A time of 0 marks a frame that still needs the default.
void TextureAnim::AddFrame(const char* name, float seconds)
{
    frames.push_back(textureRegistry.Acquire(0, name ? name : ""));
    frameTimes.push_back(seconds);
}

void TextureAnim::Read(const ParconCursor& cursor)
{
    Clear();
    float defaultTime = kDefaultFrameTime;
    const ParconNode* list = cursor.List();
    // Starts after the element the cursor stands on and skips plain values. The caller's cursor
    // doesn't move, as each inner list gets a cursor of its own.
    for (std::size_t i = cursor.Index() + 1; list && i < list->Count(); ++i) {
        const ParconNode* item = list->At(i);
        if (!item->IsList()) continue;
        ParconCursor c(item, 0);
        if (IsKey(item, "frame")) {
            const char* name = c.NextString();
            const float seconds = c.NextIsLeaf() ? c.NextFloat() : 0.0f;
            // A frame time that is not above 0 would stop the animation from ever advancing past
            // it: such a frame takes the default time.
            AddFrame(name, seconds > 0.0f && std::isfinite(seconds) ? seconds : 0.0f);
        } else if (IsKey(item, "fileNameMask")) {
            const char* mask = c.NextString();
            for (int index : MaskIndexes(c)) {
                std::string name;
                if (!FormatIndexMask(mask, index, name)) {
                    traceLog->Printf("Texture mask \"%s\" refused: it needs one integer conversion\n",
                                     mask ? mask : "");
                    // One refusal ends the whole mask, so a bad one is logged once and not for
                    // every index. Frames already added from it stay.
                    break;
                }
                AddFrame(name.c_str(), 0.0f);
            }
        } else if (IsKey(item, "frameRate")) {
            const float fps = c.NextFloat();
            // A rate of 25 gives 0.04 seconds per frame. A rate so small that its reciprocal
            // overflows to infinity is ignored.
            if (fps > 0.0f && std::isfinite(1.0f / fps)) defaultTime = 1.0f / fps;
        } else if (IsKey(item, "frameTime")) {
            const int index = c.NextInt();
            const float seconds = c.NextFloat();
            // The index counts from 0 and reaches only frames already read, so a frameTime list
            // must come after the frame it changes.
            if (index >= 0 && index < FrameCount() && seconds > 0.0f && std::isfinite(seconds))
                frameTimes[static_cast<std::size_t>(index)] = seconds;
        } else if (IsKey(item, "moveU")) {
            moveU = c.NextFloat();
        } else if (IsKey(item, "moveV")) {
            moveV = c.NextFloat();
        } else if (IsKey(item, "noShadow")) {
            noShadow = c.NextInt() != 0;
        } else if (IsKey(item, "noTLight")) {
            noTLight = c.NextInt() != 0;
        } else if (IsKey(item, "color")) {
            const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat();
            float a = 1.0f;
            // A missing alpha means 1, while a fourth element that is a list and not a value
            // counts as 0.
            if (c.HasNext()) a = c.NextIsLeaf() ? c.NextFloat() : 0.0f;
            colour = PackColor(r, g, b, a);
        } else if (IsKey(item, "waterColor")) {
            waterColor = c.NextInt() != 0;
        } else if (IsKey(item, "averageColor")) {
            averageColor = c.NextInt() != 0;
        } else if (IsKey(item, "randomStart")) {
            randomStart = c.NextInt() != 0;
        } else if (IsKey(item, "randomFrames")) {
            randomFrames = c.NextInt() != 0;
        }
    }
    // Done after all lists are read, so a frameRate applies to frames before and after it. Frames
    // with a time of their own keep it.
    for (float& t : frameTimes)
        if (t == 0.0f) t = defaultTime;
}

void TextureAnim::CopyFrom(const TextureAnim& other)
{
    // Clear would otherwise release the very frames about to be copied.
    if (&other == this) return;
    Clear();
    for (TextureEntry* t : other.frames) frames.push_back(textureRegistry.Acquire(t->stageHint, t->name.c_str()));
    frameTimes = other.frameTimes;
    randomStart = other.randomStart;
    randomFrames = other.randomFrames;
    // Each copy of a randomStart prototype draws its own frame and begins it at time 0. Other
    // copies continue from the prototype's frame and elapsed time.
    if (randomStart && !frames.empty()) {
        current = RandomInt(0, FrameCount() - 1);
        time = 0.0f;
    } else {
        current = other.current;
        time = other.time;
    }
    moveU = other.moveU;
    moveV = other.moveV;
    offsetU = other.offsetU;
    offsetV = other.offsetV;
    noShadow = other.noShadow;
    noTLight = other.noTLight;
    colour = other.colour;
    waterColor = other.waterColor;
    averageColor = other.averageColor;
    subMeshName = other.subMeshName;
}

void TextureAnim::Advance(float seconds)
{
    // The scroll runs before the test for frames, so an animation without textures still moves its
    // coordinates.
    offsetU += seconds * moveU;
    offsetV += seconds * moveV;
    if (frames.empty()) return;
    // current is a public field, so it is brought into range before it indexes frameTimes.
    if (current < 0 || current >= FrameCount()) current = 0;
    time += seconds;
    if (!randomFrames) {
        // Whole cycles bring the animation back to the same frame: skip them at once.
        float cycle = 0.0f;
        for (float t : frameTimes) cycle += t;
        if (cycle > 0.0f && time >= cycle) time = std::fmod(time, cycle);
    }
    int steps = 0;
    // time counts from the start of the current frame. With frame times 0.25, 0.25 and 0.5, at
    // frame 0 with time 2.3, the fmod by the cycle of 1.0 leaves 0.3; one step then gives frame 1
    // and time 0.05.
    while (time >= frameTimes[static_cast<std::size_t>(current)]) {
        time -= frameTimes[static_cast<std::size_t>(current)];
        current = randomFrames ? RandomInt(0, FrameCount() - 1) : (current + 1) % FrameCount();
        if (++steps > 64 * FrameCount()) {
            time = 0.0f; // a random walk over very short frames: stop instead of spinning
            break;
        }
    }
}

// The caller gets no reference of its own: the pointer is covered by the animation's reference,
// which ends at the next Clear.
TextureEntry* TextureAnim::CurrentTexture() const
{
    if (frames.empty() || current < 0 || current >= FrameCount()) return nullptr;
    return frames[static_cast<std::size_t>(current)];
}

// ---------------------------------------------------------------- MeshTextureAnims

void MeshTextureAnims::Clear()
{
    // Destroying the animations releases their textures. currentTextures only borrows those
    // pointers, so it is emptied without releasing anything.
    anims.clear();
    currentTextures.clear();
    offsets.clear();
    noShading.clear();
    greyLight.clear();
    colours.clear();
    n = 0;
}

void MeshTextureAnims::Resize(int count)
{
    Clear();
    // A negative count becomes 0 before the casts to size_t, where it would turn into a huge size.
    n = std::max(count, 0);
    for (int i = 0; i < n; ++i) anims.push_back(std::make_unique<TextureAnim>());
    currentTextures.assign(static_cast<std::size_t>(n), nullptr);
    offsets.assign(static_cast<std::size_t>(n) * 2, 0.0f);
    noShading.assign(static_cast<std::size_t>(n), 0);
    greyLight.assign(static_cast<std::size_t>(n), 0);
    colours.assign(static_cast<std::size_t>(n), 0);
}

bool MeshTextureAnims::ReadSubMesh(int i, const ParconCursor& cursor)
{
    if (i < 0 || i >= n) return false;
    // The sub-mesh keeps its name through the read (Read clears the animation).
    std::optional<std::string> name = Anim(i).subMeshName;
    Anim(i).Read(cursor);
    Anim(i).subMeshName = std::move(name);
    return true;
}

int MeshTextureAnims::FindSubMesh(const char* name) const
{
    if (!name) return -1;
    for (int i = 0; i < n; ++i)
        if (Anim(i).subMeshName && EqualNoCase(Anim(i).subMeshName->c_str(), name)) return i;
    return -1;
}

void MeshTextureAnims::SetAnim(int i, const TextureAnim& anim)
{
    if (i < 0 || i >= n) return;
    // The copy brings anim's sub-mesh name along, so FindSubMesh matches entry i by that name from
    // then on.
    Anim(i).CopyFrom(anim);
    noShading[static_cast<std::size_t>(i)] = anim.noShadow;
    greyLight[static_cast<std::size_t>(i)] = anim.noTLight;
}

void MeshTextureAnims::RefreshFlags()
{
    for (int i = 0; i < n; ++i) {
        noShading[static_cast<std::size_t>(i)] = Anim(i).noShadow;
        greyLight[static_cast<std::size_t>(i)] = Anim(i).noTLight;
    }
}

void MeshTextureAnims::CopyFrom(const MeshTextureAnims& other)
{
    if (&other == this) return;
    Resize(other.n);
    for (int i = 0; i < n; ++i) Anim(i).CopyFrom(other.Anim(i));
    noShading = other.noShading;
    greyLight = other.greyLight;
    colours = other.colours;
}

void MeshTextureAnims::Update(float seconds)
{
    for (int i = 0; i < n; ++i) {
        TextureAnim& a = Anim(i);
        a.Advance(seconds);
        const std::size_t k = static_cast<std::size_t>(i);
        // Null for an animation without frames, so readers of this array must allow for it.
        currentTextures[k] = a.CurrentTexture();
        offsets[k * 2] = a.offsetU;
        offsets[k * 2 + 1] = a.offsetV;
        colours[k] = a.colour;
    }
}

int MeshTextureAnims::ApplyAverageColours(std::vector<std::vector<std::uint32_t>>& blocks,
                                          const std::vector<std::uint32_t>& sizes) const
{
    if (blocks.empty()) return 0;
    const std::size_t limit = std::min({static_cast<std::size_t>(n), sizes.size(), blocks.size()});
    int handled = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        if (!anims[i]->averageColor) continue;
        std::vector<std::uint32_t>& block = blocks[i];
        // sizes counts bytes and each colour takes four, so a size of 48 means 12 colours. The
        // block's own length caps this.
        const std::size_t m = std::min<std::size_t>(sizes[i] / 4, block.size());
        if (m == 0) continue; // no vertices: nothing to average
        std::uint64_t sum[4] = {};
        // Each byte is summed by itself so that no channel carries into the next. For 0xFF000010
        // and 0xFF000020 the low bytes sum to 0x30 and the high bytes to 0x1FE, which gives
        // 0xFF000018. The division rounds down.
        for (std::size_t v = 0; v < m; ++v)
            for (int b = 0; b < 4; ++b) sum[b] += (block[v] >> (8 * b)) & 0xFFu;
        std::uint32_t average = 0;
        for (int b = 0; b < 4; ++b) average |= static_cast<std::uint32_t>(sum[b] / m) << (8 * b);
        std::fill_n(block.begin(), m, average);
        ++handled;
    }
    return handled;
}

int InitTextureAnims(const MdlMesh& mesh, MeshTextureAnims& anims)
{
    // Must come before the naming, because it replaces every animation and with it the old names.
    anims.Resize(mesh.SubMeshCount());
    for (int i = 0; i < anims.n; ++i) anims.Anim(i).subMeshName = mesh.subMeshes[static_cast<std::size_t>(i)]->name;
    return anims.n;
}
