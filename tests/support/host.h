// Small helpers for tests and the benchmark that work on the host: shell
// commands, files, block-device counters.
#pragma once

#include <cstdlib>
#include <string>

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
    scratch_dir()
    {
        char name[] = "/tmp/cf_scratch_XXXXXX";
        if (mkdtemp(name))
            path_ = name;
    }
    ~scratch_dir() { run_command("rm -rf " + path_); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
