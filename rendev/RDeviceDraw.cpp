// Vertex buffers, the draw calls, and the batch that merges consecutive small draws.
//
// A game draws many small things per frame (GUI, fonts, particles, sprites): each one costs the
// driver a draw call, however small. Consecutive small draws with the same states and vertex
// format are therefore gathered (their vertices copied at the call, so the caller may reuse its
// memory at once) and drawn as one indexed list when a state changes, a surface is locked, the
// scene ends or the batch is full. Every state setter that really changes something draws the
// batch first, so the batch is always drawn with the states its draws were made under; the
// strips and fans keep their triangles' vertex order (AppendListIndices), so the pixels are the
// same as drawing each call alone.
#define GL_GLEXT_PROTOTYPES 1
#include "rendev/RDeviceGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <GL/gl.h>
#include <GL/glext.h>

#include "rendev/NativeMath.h"

namespace rendev {

namespace {

GLenum PrimitiveMode(std::uint32_t type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_INVALID_ENUM;
    }
}

GLenum ListMode(PrimitiveFamily family)
{
    switch (family) {
    case PrimitiveFamily::Points: return GL_POINTS;
    case PrimitiveFamily::Lines: return GL_LINES;
    default: return GL_TRIANGLES;
    }
}

// Draws of at most this many vertices join the batch; larger ones gain nothing from it.
constexpr std::uint32_t kBatchableVertices = 256;
// The batch is drawn once it would hold more vertices than this (16-bit indices).
constexpr std::uint32_t kBatchVertices = 16384;
// More runs than this are drawn before a new one starts: the overlap tests grow with them.
constexpr std::size_t kMaxRuns = 32;

} // namespace

// ------------------------------------------------------------------ vertex arrays

void RDeviceGL::SetupArrays(const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data, std::uint32_t count,
                            const LightingSetup* software)
{
    // Only the arrays the vertices carry are enabled; the others get the current value they
    // stand for. Both reach GL only when they change.
    const D3DDP_PTRSTRIDE& position = data.position;
    cache_.Array(GL_VERTEX_ARRAY, true);
    if (layout.pretransformed) {
        // (x, y, z, rhw) becomes the homogeneous (x w, y w, z w, w) so texturing stays perspective-correct.
        scratch_.resize(static_cast<std::size_t>(count) * 4);
        const auto* base = static_cast<const std::uint8_t*>(position.lpvData);
        for (std::uint32_t i = 0; i < count; ++i) {
            float v[4];
            std::memcpy(v, base + static_cast<std::size_t>(i) * position.dwStride, sizeof v);
            float w = (v[3] != 0.0f && std::isfinite(v[3])) ? 1.0f / v[3] : 1.0f;
            if (!std::isfinite(w) || w <= 0.0f) w = 1.0f;
            for (int k = 0; k < 3; ++k) scratch_[i * 4 + k] = v[k] * w;
            scratch_[i * 4 + 3] = w;
        }
        cache_.VertexPointer(4, GL_FLOAT, 0, scratch_.data());
    } else {
        cache_.VertexPointer(3, GL_FLOAT, static_cast<GLsizei>(position.dwStride), position.lpvData);
    }
    const bool normals = layout.normal >= 0 && !layout.pretransformed && data.normal.lpvData;
    cache_.Array(GL_NORMAL_ARRAY, normals);
    if (normals)
        cache_.NormalPointer(GL_FLOAT, static_cast<GLsizei>(data.normal.dwStride), data.normal.lpvData);
    else
        cache_.Normal(0.0f, 0.0f, 0.0f);

    const bool diffuse = layout.diffuse >= 0 && data.diffuse.lpvData;
    const bool specular = layout.specular >= 0 && data.specular.lpvData;
    if (software) {
        // Lit here: the results stand in for both vertex colours.
        LightingStreams streams;
        streams.position = static_cast<const std::uint8_t*>(position.lpvData);
        streams.positionStride = position.dwStride;
        if (normals) {
            streams.normal = static_cast<const std::uint8_t*>(data.normal.lpvData);
            streams.normalStride = data.normal.dwStride;
        }
        if (diffuse) {
            streams.diffuse = static_cast<const std::uint8_t*>(data.diffuse.lpvData);
            streams.diffuseStride = data.diffuse.dwStride;
        }
        if (specular) {
            streams.specular = static_cast<const std::uint8_t*>(data.specular.lpvData);
            streams.specularStride = data.specular.dwStride;
        }
        litColours_.resize(static_cast<std::size_t>(count) * 8);
        float* lit = litColours_.data();
        float* highlight = lit + static_cast<std::size_t>(count) * 4;
        LightVertices(*software, streams, count, lit, highlight);
        cache_.Array(GL_COLOR_ARRAY, true);
        cache_.ColourPointer(4, GL_FLOAT, 0, lit);
        cache_.Array(GL_SECONDARY_COLOR_ARRAY, true);
        cache_.SecondaryColourPointer(3, GL_FLOAT, 4 * sizeof(float), highlight);
    } else {
        cache_.Array(GL_COLOR_ARRAY, diffuse);
        if (diffuse)
            cache_.ColourPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(data.diffuse.dwStride),
                                 data.diffuse.lpvData);
        else
            cache_.Colour(1.0f, 1.0f, 1.0f, 1.0f);
        cache_.Array(GL_SECONDARY_COLOR_ARRAY, specular);
        if (specular)
            cache_.SecondaryColourPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(data.specular.dwStride),
                                          data.specular.lpvData);
        else
            cache_.SecondaryColour(0.0f, 0.0f, 0.0f);
    }
    ApplyTexGen(layout.pretransformed);
    for (std::uint32_t stage = 0; stage < kRDeviceTextureStages; ++stage) {
        const std::uint32_t set = stageStates_[stage][D3DTSS_TEXCOORDINDEX] & 0xffff;
        const bool coords = stage < maxSimultaneousTextures && set < layout.texCount && data.textureCoords[set].lpvData;
        cache_.TexCoordArray(stage, coords);
        if (coords) {
            cache_.TexCoordPointer(stage, static_cast<int>(layout.texSize[set] < 2 ? 1 : layout.texSize[set]), GL_FLOAT,
                                   static_cast<int>(data.textureCoords[set].dwStride), data.textureCoords[set].lpvData);
        } else {
            cache_.TexCoord(stage, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
}

// ------------------------------------------------------------------ drawing

// The arrays moved on by first vertices.
static D3DDRAWPRIMITIVESTRIDEDDATA Offset(const D3DDRAWPRIMITIVESTRIDEDDATA& data, std::uint32_t first)
{
    if (first == 0) return data;
    D3DDRAWPRIMITIVESTRIDEDDATA out = data;
    auto move = [first](D3DDP_PTRSTRIDE& a) {
        if (a.lpvData)
            a.lpvData = static_cast<const std::uint8_t*>(a.lpvData) + static_cast<std::size_t>(first) * a.dwStride;
    };
    move(out.position);
    move(out.normal);
    move(out.diffuse);
    move(out.specular);
    for (D3DDP_PTRSTRIDE& t : out.textureCoords) move(t);
    return out;
}

void RDeviceGL::DrawVertices(std::uint32_t type, const VertexLayout& layout, const D3DDRAWPRIMITIVESTRIDEDDATA& data,
                             std::uint32_t first, std::uint32_t vertexCount, const std::uint16_t* indices,
                             std::uint32_t indexCount)
{
    const GLenum mode = PrimitiveMode(type);
    if (!context_ || !data.position.lpvData || mode == GL_INVALID_ENUM || vertexCount == 0) return;
    // Indices that point past the given vertices drop the draw rather than read out of bounds.
    if (indices && !std::all_of(indices, indices + indexCount, [&](std::uint16_t i) { return i < vertexCount; }))
        return;
    MakeCurrent();
    const D3DDRAWPRIMITIVESTRIDEDDATA from = Offset(data, first);
    LightingSetup lighting;
    const bool software = !layout.pretransformed && renderStates_[D3DRENDERSTATE_LIGHTING] != 0 &&
                          LightInSoftware(layout, from, vertexCount, &lighting);
    // Arrays the device rewrites (screen vertices, lit colours) start at the draw's first vertex;
    // otherwise they stay on the caller's buffer and the draw starts at first, so consecutive
    // draws from one buffer leave the array pointers alone.
    const bool rewritten = layout.pretransformed || software || (indices && first && !baseVertex_);
    const std::uint32_t at = rewritten ? 0 : first;
    PrepareDraw(layout, layout.pretransformed, software);
    SetupArrays(layout, rewritten ? from : data, vertexCount, software ? &lighting : nullptr);
    ForgetDrawnContent();
    ++nativeDraws_;
    if (!indices)
        glDrawArrays(mode, static_cast<GLint>(at), static_cast<GLsizei>(vertexCount));
    else if (at == 0)
        glDrawRangeElements(mode, 0, vertexCount - 1, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    else
        glDrawRangeElementsBaseVertex(mode, 0, vertexCount - 1, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                                      indices, static_cast<GLint>(at));
    if ((mode == GL_LINES || mode == GL_LINE_STRIP) && renderStates_[D3DRENDERSTATE_LASTPIXEL])
        DrawLastPixels(mode, indices ? indexCount : vertexCount, indices, at);
}

void RDeviceGL::DrawLastPixels(unsigned mode, std::uint32_t count, const std::uint16_t* indices, std::uint32_t first)
{
    // GL leaves out the last pixel of every line; Direct3D draws it while the last-pixel state is
    // on: a point on each line's end vertex (the end of the strip for a strip) fills it in.
    lastPixels_.clear();
    if (mode == GL_LINE_STRIP) {
        if (count >= 2) lastPixels_.push_back(first + (indices ? indices[count - 1] : count - 1));
    } else {
        for (std::uint32_t i = 1; i < count; i += 2) lastPixels_.push_back(first + (indices ? indices[i] : i));
    }
    if (!lastPixels_.empty())
        glDrawElements(GL_POINTS, static_cast<GLsizei>(lastPixels_.size()), GL_UNSIGNED_INT, lastPixels_.data());
}

// The arrays of vertices laid out one after another, layout.size bytes each.
static D3DDRAWPRIMITIVESTRIDEDDATA InterleavedArrays(const VertexLayout& layout, const void* vertices)
{
    const auto* base = static_cast<const std::uint8_t*>(vertices);
    auto component = [&](int offset) { return D3DDP_PTRSTRIDE{offset >= 0 ? base + offset : nullptr, layout.size}; };
    D3DDRAWPRIMITIVESTRIDEDDATA data{};
    data.position = component(0);
    data.normal = component(layout.normal);
    data.diffuse = component(layout.diffuse);
    data.specular = component(layout.specular);
    for (std::uint32_t set = 0; set < layout.texCount && set < 8; ++set)
        data.textureCoords[set] = component(layout.texOffset[set]);
    return data;
}

bool RDeviceGL::JoinsBatch(std::uint32_t type, const VertexLayout& layout, std::uint32_t vertexCount) const
{
    if (vertexCount > kBatchableVertices) return false;
    switch (FamilyOf(type)) {
    case PrimitiveFamily::Triangles:
    case PrimitiveFamily::Points: break;
    // A line's last pixel is a point drawn after it: merged lines would draw them out of order.
    case PrimitiveFamily::Lines: return !renderStates_[D3DRENDERSTATE_LASTPIXEL];
    default: return false;
    }
    // Lit draws choose their lighting from the extent of their own vertices.
    return layout.pretransformed || !renderStates_[D3DRENDERSTATE_LIGHTING];
}

void RDeviceGL::DrawInterleaved(std::uint32_t type, std::uint32_t fvf, const VertexLayout& layout, const void* base,
                                std::uint32_t first, std::uint32_t vertexCount, const std::uint16_t* indices,
                                std::uint32_t indexCount)
{
    if (!context_ || !base || layout.size == 0 || vertexCount == 0 || FamilyOf(type) == PrimitiveFamily::None) return;
    if (!JoinsBatch(type, layout, vertexCount)) {
        FlushBatch();
        DrawVertices(type, layout, InterleavedArrays(layout, base), first, vertexCount, indices, indexCount);
        return;
    }
    const void* vertices = static_cast<const std::uint8_t*>(base) + static_cast<std::size_t>(first) * layout.size;
    if (indices && !std::all_of(indices, indices + indexCount, [&](std::uint16_t i) { return i < vertexCount; }))
        return;
    Batch& run = *RunForDraw(fvf, layout, FamilyOf(type), vertices, vertexCount);
    const std::size_t bytes = static_cast<std::size_t>(vertexCount) * layout.size;
    const std::size_t at = run.vertices.size();
    run.vertices.resize(at + bytes);
    std::memcpy(run.vertices.data() + at, vertices, bytes);
    AppendListIndices(type, indices, indices ? indexCount : vertexCount, run.vertexCount, run.indices);
    run.vertexCount += vertexCount;
    ForgetDrawnContent();
}

bool RDeviceGL::RunMatches(const Batch& run, std::uint32_t fvf, const VertexLayout& layout,
                           PrimitiveFamily family) const
{
    const std::uint32_t* stage0 = stageStates_[0];
    return run.fvf == fvf && run.layout.size == layout.size && run.family == family && run.texture == stageHandle_[0] &&
           run.filters[0] == stage0[D3DTSS_MAGFILTER] && run.filters[1] == stage0[D3DTSS_MINFILTER] &&
           run.filters[2] == stage0[D3DTSS_MIPFILTER] && std::memcmp(run.world, nativeWorld_, sizeof run.world) == 0;
}

RDeviceGL::Batch* RDeviceGL::RunForDraw(std::uint32_t fvf, const VertexLayout& layout, PrimitiveFamily family,
                                        const void* vertices, std::uint32_t vertexCount)
{
    const auto fits = [&](const Batch& run) { return run.vertexCount + vertexCount <= kBatchVertices; };
    ScreenRect rect;
    bool rectMade = false;
    const auto drawRect = [&] {
        if (!rectMade) rect = DrawRect(layout, vertices, vertexCount);
        rectMade = true;
        return rect;
    };
    // A draw in a run after the first keeps its rectangle: a later draw jumping back over the
    // run must not overlap it.
    const auto join = [&](std::size_t index) {
        Batch& run = batches_[index];
        if (index > 0) {
            const ScreenRect r = drawRect();
            run.bounds = run.rects.empty() ? r : run.bounds.Around(r);
            run.rects.push_back(r);
        }
        return &run;
    };
    if (batchCount_ > 0) {
        const std::size_t last = batchCount_ - 1;
        if (RunMatches(batches_[last], fvf, layout, family)) {
            if (fits(batches_[last])) return join(last);
        } else if (family == PrimitiveFamily::Triangles) {
            // The latest earlier run of this draw's kind, if the draw covers nothing drawn after it.
            for (std::size_t k = last; k-- > 0;) {
                if (!RunMatches(batches_[k], fvf, layout, family)) continue;
                if (fits(batches_[k]) && !OverlapsRunsAfter(k, drawRect())) return join(k);
                break;
            }
        }
    }
    if (batchCount_ == kMaxRuns) FlushBatch();
    if (batches_.size() <= batchCount_) batches_.resize(batchCount_ + 1);
    Batch& run = batches_[batchCount_++];
    run.fvf = fvf;
    run.layout = layout;
    run.family = family;
    run.texture = stageHandle_[0];
    run.filters[0] = stageStates_[0][D3DTSS_MAGFILTER];
    run.filters[1] = stageStates_[0][D3DTSS_MINFILTER];
    run.filters[2] = stageStates_[0][D3DTSS_MIPFILTER];
    std::memcpy(run.world, nativeWorld_, sizeof run.world);
    return join(batchCount_ - 1);
}

bool RDeviceGL::OverlapsRunsAfter(std::size_t index, const ScreenRect& rect) const
{
    for (std::size_t later = index + 1; later < batchCount_; ++later) {
        const Batch& run = batches_[later];
        if (!run.bounds.Overlaps(rect)) continue;
        for (const ScreenRect& other : run.rects)
            if (other.Overlaps(rect)) return true;
    }
    return false;
}

RDeviceGL::ScreenRect RDeviceGL::DrawRect(const VertexLayout& layout, const void* vertices, std::uint32_t vertexCount)
{
    const ScreenRect whole{-1.0f, -1.0f, static_cast<float>(width) + 1.0f, static_cast<float>(height) + 1.0f};
    if (vertexCount == 0) return whole;
    // Through the native transforms the draw is made with (as TransformPoints maps them).
    float m[16];
    if (!layout.pretransformed) {
        Mul44(m, nativeWorld_, nativeView_);
        Mul44(m, m, nativeProjection_);
    }
    const float vx = static_cast<float>(viewport.x), vy = static_cast<float>(viewport.y);
    const float vw = static_cast<float>(viewport.width), vh = static_cast<float>(viewport.height);
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    const auto* base = static_cast<const std::uint8_t*>(vertices);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        float p[3];
        std::memcpy(p, base + static_cast<std::size_t>(i) * layout.size, sizeof p);
        float sx = p[0], sy = p[1];
        if (!layout.pretransformed) {
            float c[4];
            for (int j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
            if (!(c[3] > 1e-6f)) return whole;
            sx = vx + (1.0f + c[0] / c[3]) * vw * 0.5f;
            sy = vy + (1.0f - c[1] / c[3]) * vh * 0.5f;
        }
        if (!std::isfinite(sx) || !std::isfinite(sy)) return whole;
        lo[0] = std::min(lo[0], sx);
        lo[1] = std::min(lo[1], sy);
        hi[0] = std::max(hi[0], sx);
        hi[1] = std::max(hi[1], sy);
    }
    // A pixel is covered when its centre (on integer coordinates) lies inside: the pixels whose
    // centres lie within half a pixel of the extent (for the rounding of the transforms).
    return ScreenRect{std::ceil(lo[0] - 0.5f), std::ceil(lo[1] - 0.5f), std::floor(hi[0] + 0.5f),
                      std::floor(hi[1] + 0.5f)};
}

void RDeviceGL::FlushBatch()
{
    if (batchCount_ == 0) return;
    // Each run is drawn with its own texture and filters on stage 0 and its own world transform;
    // the current ones after.
    std::uint32_t* stage0 = stageStates_[0];
    const std::uint32_t texture = stageHandle_[0];
    const std::uint32_t filters[3] = {stage0[D3DTSS_MAGFILTER], stage0[D3DTSS_MINFILTER], stage0[D3DTSS_MIPFILTER]};
    float currentWorld[16];
    std::memcpy(currentWorld, nativeWorld_, sizeof currentWorld);
    const auto setWorld = [&](const float* m) {
        if (std::memcmp(nativeWorld_, m, sizeof currentWorld) == 0) return;
        std::memcpy(nativeWorld_, m, sizeof currentWorld);
        ++matrixSerial_;
    };
    const auto setStage0 = [&](std::uint32_t handle, const std::uint32_t f[3]) {
        if (stageHandle_[0] == handle && stage0[D3DTSS_MAGFILTER] == f[0] && stage0[D3DTSS_MINFILTER] == f[1] &&
            stage0[D3DTSS_MIPFILTER] == f[2])
            return;
        stageHandle_[0] = handle;
        stage0[D3DTSS_MAGFILTER] = f[0];
        stage0[D3DTSS_MINFILTER] = f[1];
        stage0[D3DTSS_MIPFILTER] = f[2];
    };
    for (std::size_t i = 0; i < batchCount_; ++i) {
        Batch& run = batches_[i];
        if (context_ && !run.indices.empty()) {
            MakeCurrent();
            setStage0(run.texture, run.filters);
            setWorld(run.world);
            const VertexLayout& layout = run.layout;
            PrepareDraw(layout, layout.pretransformed, false);
            SetupArrays(layout, InterleavedArrays(layout, run.vertices.data()), run.vertexCount, nullptr);
            ++nativeDraws_;
            glDrawRangeElements(ListMode(run.family), 0, run.vertexCount - 1, static_cast<GLsizei>(run.indices.size()),
                                GL_UNSIGNED_SHORT, run.indices.data());
        }
        run.vertices.clear();
        run.indices.clear();
        run.rects.clear();
        run.vertexCount = 0;
    }
    batchCount_ = 0;
    setStage0(texture, filters);
    setWorld(currentWorld);
}

// ------------------------------------------------------------------ vertex buffers

RVertexBuffer* RDeviceGL::CreateVertexBuffer(std::uint32_t fvf, std::uint32_t count, std::uint32_t stride)
{
    if (!context_ || count == 0 || !vertexBuffers_) return nullptr;
    const VertexLayout layout = ParseVertexFormat(fvf);
    if (layout.size == 0) return nullptr;
    for (int i = 0; i < kRDeviceMaxVertexBuffers; ++i) {
        RVertexBuffer& rec = vertexBuffers_[i];
        if (rec.buffer) continue;
        auto* native = new (std::nothrow) RNativeVertexBuffer;
        if (!native) return nullptr;
        native->fvf = fvf;
        native->layout = layout;
        native->count = count;
        // The caller's stride addresses the memory; the format's own size describes one vertex.
        const std::uint64_t vertexBytes = stride > layout.size ? stride : layout.size;
        try {
            native->data.assign(static_cast<std::size_t>(vertexBytes * count), 0);
        } catch (...) {
            delete native;
            return nullptr;
        }
        if (stride > layout.size) native->layout.size = stride;
        rec.buffer = native;
        rec.capacity = count;
        rec.stride = stride;
        rec.frameStamp = -1;
        rec.fill = 0;
        return &rec;
    }
    return nullptr;
}

void RDeviceGL::ReleaseVertexBuffer(RVertexBuffer* handle)
{
    // The batch holds copies of the vertices it draws: nothing waits for the buffer.
    if (!handle || !handle->buffer) return;
    delete handle->buffer;
    handle->buffer = nullptr;
}

void* RDeviceGL::LockVertexBuffer(RVertexBuffer* handle, std::uint32_t* first, std::uint32_t count)
{
    if (!handle || !handle->buffer) return nullptr;
    const std::int64_t at = RingLock(*handle, static_cast<std::int32_t>(sceneCounter_), count, nullptr);
    if (at < 0) return nullptr;
    if (first) *first = static_cast<std::uint32_t>(at);
    handle->buffer->locked = true;
    return handle->buffer->data.data() + static_cast<std::size_t>(at) * handle->stride;
}

void RDeviceGL::UnlockVertexBuffer(RVertexBuffer* handle)
{
    if (handle && handle->buffer) handle->buffer->locked = false;
}

void RDeviceGL::OptimizeVertexBuffer(RVertexBuffer* /*handle*/)
{
    // Vertices are read from memory as they are: nothing to optimise.
}

void RDeviceGL::DrawPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                std::uint32_t vertexCount)
{
    if (vertexCount == 0) return;
    FlushWorld();
    if (!handle || !handle->buffer) return;
    RNativeVertexBuffer& b = *handle->buffer;
    if (static_cast<std::uint64_t>(firstVertex) + vertexCount > b.count) return;
    DrawInterleaved(type, b.fvf, b.layout, b.data.data(), firstVertex, vertexCount, nullptr, 0);
}

void RDeviceGL::DrawIndexedPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                       std::uint32_t vertexCount, const std::uint16_t* indices,
                                       std::uint32_t indexCount)
{
    if (indexCount == 0) return;
    FlushWorld();
    if (!handle || !handle->buffer || !indices) return;
    RNativeVertexBuffer& b = *handle->buffer;
    if (static_cast<std::uint64_t>(firstVertex) + vertexCount > b.count) return;
    DrawInterleaved(type, b.fvf, b.layout, b.data.data(), firstVertex, vertexCount, indices, indexCount);
}

void RDeviceGL::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount)
{
    if (vertexCount == 0) return;
    FlushWorld();
    DrawInterleaved(type, fvf, ParseVertexFormat(fvf), vertices, 0, vertexCount, nullptr, 0);
}

void RDeviceGL::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                     std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount)
{
    if (indexCount == 0) return;
    FlushWorld();
    if (!indices) return;
    DrawInterleaved(type, fvf, ParseVertexFormat(fvf), vertices, 0, vertexCount, indices, indexCount);
}

void RDeviceGL::DrawPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                     std::uint32_t vertexCount)
{
    DrawIndexedPrimitiveStrided(type, fvf, data, vertexCount, nullptr, vertexCount);
}

void RDeviceGL::DrawIndexedPrimitiveStrided(std::uint32_t type, std::uint32_t fvf,
                                            const D3DDRAWPRIMITIVESTRIDEDDATA* data, std::uint32_t vertexCount,
                                            const std::uint16_t* indices, std::uint32_t indexCount)
{
    if (indexCount == 0) return;
    FlushWorld();
    if (!data) return;
    FlushBatch();
    DrawVertices(type, ParseVertexFormat(fvf), *data, 0, vertexCount, indices, indexCount);
}

} // namespace rendev
