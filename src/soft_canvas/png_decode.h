#pragma once
// PNG bytes held in memory into RGBA pixels, without the window library
// (through libpng), for painters that draw in software.
#include <cstdint>
#include <vector>

// Decodes into width x height pixels of four bytes (r, g, b, a), rows top
// to bottom. Returns 1, or 0 when the bytes are not a readable PNG (the
// outputs are then left empty).
int softDecodePng(const unsigned char* bytes, unsigned int length, int* width, int* height,
                  std::vector<std::uint8_t>* rgba);
