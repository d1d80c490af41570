// Small helpers for tests and the benchmark that work on the host: shell
// commands, files, block-device counters.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Runs a shell command; its standard output without the last newlines.
std::string run_command(const std::string &command);

std::string read_file(const std::string &path);

// Completed read requests of a block device, from /sys/block/NAME/stat.
long reads_completed(const std::string &device);

// How often `needle` stands in `haystack` from `from` on.
std::size_t count_of(const std::string &haystack, const std::string &needle, std::size_t from = 0);

// What the non-blocking descriptor `fd` has to read now, up to its end.
std::string read_available(int fd);

// A directory of the test's own, for logs, standard error and the like;
// removed with all it holds at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string operator/(const std::string &name) const { return file(name); }
    // The names in it, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};
