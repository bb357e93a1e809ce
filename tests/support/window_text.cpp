/*
 * Checks what a window shows by comparing captured pixels with the embedded font image. The
 * constructor decodes the font once; shows() and at() each take a fresh sample, and the waiting
 * methods repeat them until they agree or time runs out. Canvas coordinates are shifted by the
 * border before the probe sees them.
 */
#include "window_text.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "x_window.h"

namespace {

constexpr int kBorder = 8;  // canvas margin in pixels at zoom 1
constexpr int kGlyph = 8;

template <class F>
bool poll(F done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

// Compares red, green and blue separately and ignores alpha.
bool nearColor(Color a, Color b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string colorText(Color c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

WindowText::WindowText(XWindowProbe& probe, unsigned long window) : probe_(probe), window_(window)
{
    platformDecodePng(font_png, font_png_len, &font_);
}

bool WindowText::shows(const std::string& text, int x, int y, Color color)
{
    if (font_.width == 0 || text.empty()) return false;
    const int width = kGlyph * static_cast<int>(text.size());
    const std::vector<std::uint32_t> px = probe_.capture(window_, x + kBorder, y + kBorder, width, kGlyph);
    // An unreadable block comes back empty; the size check also keeps the indexing below in range.
    if (px.size() != static_cast<std::size_t>(width) * kGlyph) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // The font image has 16 glyphs per row, starting with the space: 'A' (65) is cell 33, so
        // column 1, row 2, and its pixels start at (8, 16).
        const int cell = static_cast<unsigned char>(text[k]) - 32;
        for (int gy = 0; gy < kGlyph; ++gy) {
            for (int gx = 0; gx < kGlyph; ++gx) {
                const int ax = cell % 16 * kGlyph + gx, ay = cell / 16 * kGlyph + gy;
                const bool lit = font_.rgba[(static_cast<std::size_t>(ay) * font_.width + ax) * 4 + 3] != 0;
                const std::uint32_t p = px[static_cast<std::size_t>(gy) * width + kGlyph * k + gx];
                const Color seen{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
                // An unlit pixel in the text colour fails too, so the background must differ from
                // it by more than the tolerance.
                if (lit != nearColor(seen, color)) return false;
            }
        }
    }
    return true;
}

bool WindowText::waitFor(const std::string& text, int x, int y, Color color, int timeoutMs)
{
    return poll([&] { return shows(text, x, y, color); }, timeoutMs);
}

bool WindowText::waitForGone(const std::string& text, int x, int y, Color color, int timeoutMs)
{
    // True as soon as shows() is false, which includes a block that could not be read.
    return poll([&] { return !shows(text, x, y, color); }, timeoutMs);
}

Color WindowText::at(int cx, int cy)
{
    const long p = probe_.pixel(window_, cx + kBorder, cy + kBorder);
    if (p < 0) return Color{0, 0, 0, 0};
    return Color{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
}

bool WindowText::waitForColor(int cx, int cy, Color color, int timeoutMs)
{
    return poll([&] { return nearColor(at(cx, cy), color); }, timeoutMs);
}
