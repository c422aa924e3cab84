#include "graphics/TextureRegistry.h"

#include <memory>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/math/BinarySearch.h"
#include "core/script/Tasks.h"
#include "graphics/Bitmap.h"
#include "graphics/image/ImageCodecs.h"
#include "graphics/image/JpegLoader.h"
#include "platform/PathResolver.h"

TextureRegistry textureRegistry;

namespace {

struct EntryKey {
    std::int32_t stageHint;
    const char* name;
};

int CompareEntry(const EntryKey& key, const TextureEntry* entry)
{
    if (key.stageHint != entry->stageHint) return key.stageHint < entry->stageHint ? -1 : 1;
    return CompareNoCase(key.name, entry->name);
}

std::string LowerCase(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s) c = static_cast<char>(FoldAscii(c));
    return s;
}

struct ImageFormat {
    const char* extension;
    ImageReader reader;
};
// The order in which a texture's files are looked for: the first that decodes wins.
constexpr ImageFormat kFormats[] = {
    {".rds", ReadRDS},
    {".bmp", ReadBMP},
    {".jpg", ReadJPEG},
    {".tga", ReadTGA},
};

// The length of the loader's image extension that ends the lower-cased name (after a file name of
// at least one character), 0 when it ends in none.
std::size_t ImageExtensionLength(const std::string& name)
{
    for (const ImageFormat& f : kFormats) {
        const std::size_t n = std::char_traits<char>::length(f.extension);
        if (name.size() <= n || name.compare(name.size() - n, n, f.extension) != 0) continue;
        const char before = name[name.size() - n - 1];
        return before == '\\' || before == '/' ? 0 : n;
    }
    return 0;
}

// The first image of the entry's files that decodes; null when none does. Texture names come
// from definition files and scripts: the checked open reads them only from the game and save
// directories, and a name that leads out is not tried with the other extensions.
ImageBlock ReadTextureImage(PakFile& stream, const std::string& base)
{
    for (const ImageFormat& f : kFormats) {
        const std::string path = base + f.extension;
        if (stream.Open(path.c_str(), 'r') != kStreamOk) {
            const platform::DataOpen result = stream.OpenResult();
            stream.Close();
            if (result == platform::DataOpen::kOutside) {
                traceLog->Printf("TextureRegistry::LoadPending() : \"%s\" refused: %s\n", base.c_str(),
                                 platform::DataOpenReason(result));
                return nullptr;
            }
            continue;
        }
        ImageBlock image(ReadImageBlock(f.reader, stream));
        stream.Close();
        if (!image) continue;
        // TGA files of 32 bits carry their alpha in the fourth byte whatever their descriptor
        // says (painting tools often leave the attribute bits 0).
        if (f.reader == ReadTGA && image->format.bitsPerPixel == 32) image->format.alpha = MakeChannel(0xFF000000u);
        return image;
    }
    return nullptr;
}

} // namespace

bool TextureFileExists(const std::string& name)
{
    const std::string base = TextureRegistry::FileBase(name);
    PakFile stream;
    for (const ImageFormat& f : kFormats) {
        const std::string path = base + f.extension;
        const bool found = stream.Open(path.c_str(), 'r') == kStreamOk;
        stream.Close();
        if (found) return true;
    }
    return false;
}

std::string TextureRegistry::FileBase(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(FoldAscii(c));
    return name.substr(0, name.size() - ImageExtensionLength(lower));
}

TextureRegistry::TextureRegistry() = default;

TextureRegistry::~TextureRegistry()
{
    // Static destruction runs after the device is gone: only the memory is released here.
    for (TextureEntry* e : entries_) delete e;
    entries_.Free();
    pending_.Free();
}

TextureEntry* TextureRegistry::Acquire(std::int32_t stageHint, const char* name)
{
    const std::string folded = LowerCase(name);
    const EntryKey key{stageHint, folded.c_str()};
    int index = 0;
    if (BinarySearchT(entries_.items, entries_.count, key, CompareEntry, &index)) {
        TextureEntry* e = entries_[index];
        if (++e->refCount < 1) e->refCount = 1;
        return e;
    }
    auto entry = std::make_unique<TextureEntry>();
    entry->stageHint = stageHint;
    entry->name = folded;
    entry->refCount = 1;
    entries_.InsertCopies(index, entry.get());
    pending_.Append(entry.get());
    return entry.release();
}

TextureEntry* TextureRegistry::Find(std::int32_t stageHint, const char* name) const
{
    const EntryKey key{stageHint, name ? name : ""};
    int index = 0;
    return BinarySearchT(entries_.items, entries_.count, key, CompareEntry, &index) ? entries_[index] : nullptr;
}

int TextureRegistry::IndexOf(const TextureEntry* entry) const
{
    const EntryKey key{entry->stageHint, entry->name.c_str()};
    int index = 0;
    if (!BinarySearchT(entries_.items, entries_.count, key, CompareEntry, &index)) return -1;
    return entries_[index] == entry ? index : -1;
}

void TextureRegistry::RemoveFromPending(const TextureEntry* entry)
{
    for (int i = 0; i < pending_.count; ++i) {
        if (pending_[i] == entry) {
            pending_.RemoveAt(i);
            return;
        }
    }
}

int TextureRegistry::Release(TextureEntry* entry)
{
    if (!entry) return 0;
    const int left = --entry->refCount;
    if (left > 0) return left;
    // Script tasks run inside the frame on their own stacks: the entry may be acquired again
    // before the task yields, so removal waits for the per-frame collection.
    if (InScriptTask()) return left;
    const int index = IndexOf(entry);
    if (index < 0) return 0;
    entries_.RemoveAt(index);
    RemoveFromPending(entry);
    if (renderDevice && entry->handle != 0) renderDevice->ReleaseTexture(entry->handle);
    delete entry;
    return 0;
}

void TextureRegistry::LoadEntry(TextureEntry& entry, PakFile& stream, const std::string& prefix)
{
    // Meshes and material files name their textures with the painted file's extension
    // ("textures\crate.tga"), scripts and definitions mostly without: the formats' own
    // extensions are added here, so a stored one is dropped first.
    const std::string base = prefix + FileBase(entry.name);
    ImageBlock image = ReadTextureImage(stream, base);
    if (!image) {
        traceLog->Printf("TextureRegistry::LoadPending() : no image for texture \"%s\"\n", base.c_str());
        return;
    }
    entry.width = static_cast<std::int32_t>(image->width);
    entry.height = static_cast<std::int32_t>(image->height);
    if (renderDevice)
        entry.handle =
            renderDevice->CreateTexture(static_cast<std::uint32_t>(entry.stageHint), *image, -1, kCreationFlags);
}

void TextureRegistry::LoadPending(PakFile& stream, const char* directory)
{
    std::string prefix = directory ? directory : "";
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    for (int i = 0; i < pending_.count; ++i) {
        TextureEntry* entry = pending_[i];
        if (entry->handle == 0) LoadEntry(*entry, stream, prefix);
    }
    pending_.Free();
}

void TextureRegistry::ReleaseTextures()
{
    for (TextureEntry* e : entries_) {
        if (e->handle == 0) continue;
        if (renderDevice) renderDevice->ReleaseTexture(e->handle);
        e->handle = 0;
    }
    pending_.Free();
}

void TextureRegistry::Clear()
{
    ReleaseTextures();
    for (TextureEntry* e : entries_) delete e;
    entries_.Free();
}

void TextureRegistry::Collect()
{
    // Walk from the end: removing an entry moves only the ones after it, which are done.
    for (int i = entries_.count - 1; i >= 0; --i) {
        if (i < entries_.count && entries_[i]->refCount <= 0) Release(entries_[i]);
    }
}

void TextureRegistry::QueueAllForReload()
{
    pending_.Free();
    for (TextureEntry* e : entries_) {
        e->handle = 0;
        pending_.Append(e);
    }
}

void LoadPendingRegistryTextures()
{
    PakFile stream;
    textureRegistry.LoadPending(stream, "");
}
