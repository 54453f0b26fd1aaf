// What a window is made with; sizes are logical pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dv::desktop {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// "#rrggbb" or "#rrggbbaa"; nullopt for anything else.
std::optional<Rgba> parse_hex_colour(std::string_view text);

struct WindowOptions {
    std::string label;
    std::string url = "/";
    std::optional<std::string> title;  // none: the program's name
    bool decorations = true;
    bool transparent = false;
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    std::optional<Rgba> background;
};

}  // namespace dv::desktop

namespace dv::desktop {

// The usable part of a monitor (without panels), in logical pixels.
struct LogicalArea {
    int width = 0;
    int height = 0;
};

// A minimum size no larger than the work area, so that the whole window,
// its buttons included, fits on the screen it is on.
struct Size {
    int width = 0;
    int height = 0;
};
Size fit_minimum_size(Size minimum, std::optional<LogicalArea> area);

}  // namespace dv::desktop
