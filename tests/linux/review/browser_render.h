// An SVG rendered by Debian's headless chromium to a PNG of the size the SVG
// states, and its pixels read back by ImageMagick.
#pragma once

#include "support/host.h"

#include <string>

// Whether chromium and ImageMagick's convert are installed; else why not.
std::string render_tools_missing();

// Renders `svg` to `png`: empty, or what the browser said when no whole
// screenshot came within 150 s.
std::string render(const std::string &svg, const std::string &png, int width, int height, const scratch_dir &dir);

// The width or height the root element states.
int svg_dimension(const std::string &svg, const char *name);

// The colour of one pixel as "#rrggbb".
std::string pixel(const std::string &png, int x, int y);

// Channel `n` (0 red, 1 green, 2 blue) of a colour "#rrggbb".
int colour_channel(const std::string &colour, int n);

// Whether two colours are within a rendering's rounding of each other.
bool colour_near(const std::string &seen, const std::string &meant);
