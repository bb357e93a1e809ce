/*
 * Decodes a PNG held in memory through libpng's simplified API, which converts the image to RGBA;
 * the outputs stay zero and empty until the whole picture has been read.
 */
#include "soft_canvas/png_decode.h"

#include <png.h>

#include <cstring>

int softDecodePng(const unsigned char* bytes, unsigned int length, int* width, int* height,
                  std::vector<std::uint8_t>* rgba)
{
    *width = *height = 0;
    rgba->clear();
    png_image image;
    // libpng needs the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) return 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return 0;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    *rgba = std::move(pixels);
    return 1;
}
