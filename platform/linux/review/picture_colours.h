// The colours of every picture cf --report draws, so that a colour means
// the same in the picture of a log, of a scan and of a map: the failure
// classes, each its own colour as the legends name them ("every pass"
// shares its colour with no rate), and soft, tries unknown and no pass
// (a sector never judged, or not read yet) each their own.
#pragma once

namespace linux_layer {

struct failure_class {
    const char *label, *colour;
};
inline constexpr failure_class failure_classes[] = {
    {"none", "#2e7d32"},       {"under 1 %", "#c0ca33"},     {"under 10 %", "#fdd835"},
    {"under 50 %", "#fb8c00"}, {"50 % and more", "#d32f2f"}, {"every pass", "#212121"},
};
inline constexpr const char *no_failure_colour = failure_classes[0].colour;
inline constexpr const char *every_pass_colour = failure_classes[5].colour;
inline constexpr const char *soft_colour = "#1e88e5";
inline constexpr const char *tries_unknown_colour = "#80cdc1";
inline constexpr const char *no_pass_colour = "#bdbdbd";

} // namespace linux_layer
