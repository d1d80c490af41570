// A helper inside the test guest: shows the floppy driver's settings that
// cf changes, so the tests can see them put back.
//
//   fdprobe maxerrs NODE     prints "abort read_track"
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "maxerrs") != 0) {
        std::fprintf(stderr, "usage: fdprobe maxerrs NODE\n");
        return 2;
    }
    int fd = open(argv[2], O_RDONLY | O_NONBLOCK);
    floppy_max_errors errors{};
    if (fd < 0 || ioctl(fd, FDGETMAXERRS, &errors) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%u %u\n", errors.abort, errors.read_track);
    return 0;
}
