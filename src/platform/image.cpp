/*
 * Decodes a PNG held in memory through SDL_image, converts it to one fixed byte order and copies
 * the pixels out, so no SDL surface outlives the call.
 */
#include "platform/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

int platformDecodePng(const unsigned char* bytes, unsigned int length, DecodedImage* out)
{
    *out = DecodedImage{};
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(length));
    if (!rw) return 0;
    // The 1 hands rw over: SDL_image closes it even when decoding fails.
    SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, "PNG");
    if (!loaded) return 0;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return 0;

    out->width = rgba->w;
    out->height = rgba->h;
    out->rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // Surface rows lie pitch bytes apart, which may exceed width * 4; the output has no
        // padding.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        std::memcpy(&out->rgba[static_cast<size_t>(y) * rgba->w * 4], row, static_cast<size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return 1;
}
