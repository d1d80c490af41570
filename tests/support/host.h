// Small helpers for tests and the benchmark that work on the host: shell
// commands, files, block-device counters.
#pragma once

#include <string>

// Runs a shell command; its standard output without the last newlines.
std::string run_command(const std::string &command);

std::string read_file(const std::string &path);

// Completed read requests of a block device, from /sys/block/NAME/stat.
long reads_completed(const std::string &device);

// How often `needle` stands in `haystack` from `from` on.
std::size_t count_of(const std::string &haystack, const std::string &needle, std::size_t from = 0);
