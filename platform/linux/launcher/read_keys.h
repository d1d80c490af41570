// --read: the menu keys that start the read, typed ahead of the terminal's.
#pragma once

#include "launcher/options.h"

#include <string>

namespace linux_layer {

// The keys an operator would type for the request: the drive, the side when
// given, S and the first sector, N and the count when given, and R.
std::string read_keys(const read_request &request);

// With --read: types its keys ahead of any from standard input, takes keys
// only from a terminal (the read must not stop at a byte of a file or a
// pipe, nor at its end), and hands the read's limits to the reports.
// Without, changes nothing.
void start_requested_read(const read_request &request);

} // namespace linux_layer
