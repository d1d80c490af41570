#include "review/map_report_main.h"

#include "platform/shared/dos_codes.h"
#include "reports/scan_map.h"
#include "review/map_picture.h"
#include "review/map_report.h"
#include "review/regular_file.h"
#include "review/replace_file.h"
#include "text/printable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

constexpr char map_lead[] = "cf map ";

// The drive the map names, which the picture must not reach: a live cf
// may be scanning it now.  A relative path is taken from here and from the
// map's folder, as either may be where that cf ran; the drives cf reads
// when told of none are kept off as well.
std::vector<drive_path> drives_of(const scan_map &scanned, const std::string &map)
{
    std::vector<drive_path> drives = {{'A', "/dev/fd0"}, {'B', "/dev/fd1"}, {0, scanned.drive}};
    std::string::size_type slash = map.rfind('/');
    if (scanned.drive.front() != '/' && slash != std::string::npos)
        drives.push_back({0, map.substr(0, slash + 1) + scanned.drive});
    return drives;
}

// The file's text, read whole.
problem read_text(const std::string &path, std::string &text)
{
    return read_regular_file(path, [&](std::string_view chunk) {
        text.append(chunk);
        return true;
    });
}

} // namespace

bool names_scan_map(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char lead[sizeof map_lead - 1];
    std::size_t got = 0;
    while (got < sizeof lead) {
        ssize_t n = read(fd, lead + got, sizeof lead - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    return got == sizeof lead && std::memcmp(lead, map_lead, sizeof lead) == 0;
}

int run_map_report(const std::string &map, const std::string *svg, std::FILE *out, std::FILE *err)
{
    auto say = [err](const std::string &line) { std::fprintf(err, "cf: %s\n", printable(line).c_str()); };
    std::string text;
    if (problem unread = read_text(map, text)) {
        say(map + ": " + unread.why);
        return dos::exit_status::refused;
    }
    parsed_scan_map parsed = parse_scan_map(text);
    if (parsed.trouble) {
        say(map + ": " + parsed.trouble.why);
        return dos::exit_status::refused;
    }
    std::string map_name = printable(map);
    // The picture first: when it cannot be written, the report is not printed either.
    if (svg) {
        struct stat drawn, read_from;
        if (stat(svg->c_str(), &drawn) == 0 && stat(map.c_str(), &read_from) == 0 && drawn.st_dev == read_from.st_dev &&
            drawn.st_ino == read_from.st_ino) {
            say("--svg " + *svg + ": the map itself");
            return dos::exit_status::refused;
        }
        // Fail closed: without the drive, cf cannot tell the picture keeps off it.
        if (parsed.map.drive.empty()) {
            say("--svg " + *svg + ": the map names no drive (it has no 'drive:' line), so cf cannot tell that "
                                  "the picture keeps off the disk scanned");
            return dos::exit_status::refused;
        }
        if (problem refused = replace_file(*svg, map_picture(parsed.map, map_name), {map}, drives_of(parsed.map, map))) {
            say("--svg " + *svg + ": " + refused.why);
            return dos::exit_status::refused;
        }
    }
    std::string report = map_report(parsed.map, map_name);
    std::fwrite(report.data(), 1, report.size(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "cf: the report could not be written: %s\n", std::strerror(errno));
        return dos::exit_status::refused;
    }
    return dos::exit_status::success;
}

} // namespace linux_layer
