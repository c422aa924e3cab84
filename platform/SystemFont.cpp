/*
 * Opens the first usable font from a fixed list and uses SDL_ttf to measure text and draw it into
 * a caller's pixel array. Open is the only way to get an object, so the other methods can rely on
 * a loaded font. The private Impl holds the font and the library start, and its destructor undoes
 * both, on failed opens too.
 */
#include "platform/SystemFont.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace platform {

namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

} // namespace

struct SystemFont::Impl {
    TTF_Font* font = nullptr;
    bool startedLibrary = false;

    // The font must be closed while the library is still running, so TTF_Quit comes last.
    ~Impl()
    {
        if (font) TTF_CloseFont(font);
        if (startedLibrary) TTF_Quit();
    }
};

SystemFont::SystemFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
SystemFont::~SystemFont() = default;

std::unique_ptr<SystemFont> SystemFont::Open(int pointSize, std::string* error)
{
    auto impl = std::make_unique<Impl>();
    // TTF_Init counts its users: every successful start is matched by one TTF_Quit.
    if (TTF_Init() != 0) {
        if (error) *error = std::string("the font library could not start: ") + TTF_GetError();
        return nullptr;
    }
    impl->startedLibrary = true;
    for (const char* path : kFontFiles) {
        impl->font = TTF_OpenFont(path, pointSize);
        if (impl->font) return std::unique_ptr<SystemFont>(new SystemFont(std::move(impl)));
    }
    // The reason appended belongs to the last path tried. Returning destroys impl, which balances
    // the TTF_Init above.
    if (error) *error = std::string("no system font found (package fonts-dejavu-core): ") + TTF_GetError();
    return nullptr;
}

int SystemFont::LineSkip() const { return TTF_FontLineSkip(impl_->font); }

int SystemFont::TextWidth(const char* utf8) const
{
    int w = 0, h = 0;
    if (!utf8 || !*utf8 || TTF_SizeUTF8(impl_->font, utf8, &w, &h) != 0) return 0;
    return w;
}

void SystemFont::Draw(TextCanvas& canvas, const char* utf8, int x, int y, std::uint32_t argb) const
{
    if (!utf8 || !*utf8 || canvas.width <= 0 || canvas.height <= 0) return;
    // The casts keep the low byte of each shift: 0xFF8040C0 gives red 0x80, green 0x40, blue 0xC0,
    // alpha 0xFF.
    const SDL_Color colour{static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb),
                           static_cast<Uint8>(argb >> 24)};
    SDL_Surface* line = TTF_RenderUTF8_Blended(impl_->font, utf8, colour);
    if (!line) return;
    // This surface borrows the canvas's pixels without copying, so the blit writes straight into
    // them and freeing the surface leaves them in place.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(canvas.pixels.data(), canvas.width, canvas.height, 32,
                                                             canvas.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (target) {
        SDL_Rect where{x, y, line->w, line->h};
        SDL_BlitSurface(line, nullptr, target, &where);
        SDL_FreeSurface(target);
    }
    SDL_FreeSurface(line);
}

} // namespace platform
