// The least a pass can cost: the same system calls as cf's pass in VT52 mode
// (read the run, write a 32-byte outcome), with nothing around them.  cf
// checks its keyboard without a system call, so the fair loop makes none
// for it either.  cf's rate is measured against this one.
//
//   bare_loop DEVICE SECTORS FIRST_SECTOR
// Runs until a signal ends it (SIGTERM, or Ctrl-C on its terminal).
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_loop DEVICE SECTORS FIRST_SECTOR\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECT);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    std::size_t bytes = std::strtoul(argv[2], nullptr, 10) * 512;
    off_t offset = static_cast<off_t>(std::strtoul(argv[3], nullptr, 10) * 512);
    void *buffer = std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096);
    static const char line[] = "\r                              \r";
    for (;;) {
        if (pread(fd, buffer, bytes, offset) != static_cast<ssize_t>(bytes))
            return 1;
        if (write(STDOUT_FILENO, line, sizeof line - 1) < 0)
            return 1;
    }
}
