/*
 * Gathers what tests need from the machine. Commands, files and counters that cannot be opened
 * come back as an empty text or -1, without an exception.
 */
#include "host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string run_command(const std::string &command)
{
    std::string out;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char bytes[4096];
    std::size_t n;
    while ((n = fread(bytes, 1, sizeof bytes, pipe)) > 0)
        out.append(bytes, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

long reads_completed(const std::string &device)
{
    // "/dev/sdb" is cut to "sdb"; a name with no slash stays whole, as npos + 1 is 0.
    std::ifstream stat("/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat");
    // If the stat file cannot be opened, the read below leaves the -1 in place.
    long reads = -1;
    stat >> reads;
    return reads;
}

std::size_t count_of(const std::string &haystack, const std::string &needle, std::size_t from)
{
    std::size_t n = 0;
    // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
    for (std::size_t at = haystack.find(needle, from); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string read_available(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n;
    // Ends at end of file (0) or when nothing is waiting (-1); a blocking descriptor would wait
    // here for more.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

namespace fs = std::filesystem;

scratch_dir::scratch_dir()
{
    // mkdtemp writes the name it chose over the X's in this string.
    std::string pattern = (fs::temp_directory_path() / "cf_scratch_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    // The error code form keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> scratch_dir::names() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
