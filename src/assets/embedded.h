#pragma once
// Images compiled into the program (generated at build time from assets/*.png).

extern const unsigned char icon_png[];
extern const unsigned int icon_png_len;
extern const unsigned char sprites_png[];
extern const unsigned int sprites_png_len;
extern const unsigned char font_png[];
extern const unsigned int font_png_len;
