// A helper inside the test guest: shows the floppy driver's settings that
// cf changes, so the tests can see them put back, and plays another program
// that holds a node of the drive.
//
//   fdprobe maxerrs NODE     prints "abort read_track"
//   fdprobe hold NODE        opens NODE, prints "held", and keeps it open until killed
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    bool hold = argc == 3 && std::strcmp(argv[1], "hold") == 0;
    if (argc != 3 || (!hold && std::strcmp(argv[1], "maxerrs") != 0)) {
        std::fprintf(stderr, "usage: fdprobe maxerrs|hold NODE\n");
        return 2;
    }
    int fd = open(argv[2], O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (hold) {
        std::printf("held\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    floppy_max_errors errors{};
    if (ioctl(fd, FDGETMAXERRS, &errors) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("%u %u\n", errors.abort, errors.read_track);
    return 0;
}
