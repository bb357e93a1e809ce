#pragma once
#include <cstdint>
#include <vector>

// A picture decoded into memory: width x height pixels, four bytes (r, g, b, a)
// each, rows top to bottom.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes PNG bytes held in memory. Returns 1 on success, 0 when the bytes are
// not a readable image (out is then left empty).
int platformDecodePng(const unsigned char* bytes, unsigned int length, DecodedImage* out);
