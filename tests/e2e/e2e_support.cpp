#include "e2e_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

scratch_image::scratch_image(std::size_t sectors)
{
    char name[] = "/var/tmp/cf_e2e_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
        path_ = name;
        std::string sector(512, '\xA5');
        for (std::size_t i = 0; i < sectors; ++i)
            if (write(fd, sector.data(), sector.size()) != 512)
                break;
        close(fd);
    }
}

scratch_image::~scratch_image() { unlink(path_.c_str()); }

std::size_t count_of(const std::string &haystack, const std::string &needle, std::size_t from)
{
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle, from); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
