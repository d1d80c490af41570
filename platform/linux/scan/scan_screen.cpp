#include "scan/scan_screen.h"

namespace linux_layer {

// Not drawn yet.
void show_scan(const scan_view &) {}

void end_scan_screen() {}

} // namespace linux_layer
