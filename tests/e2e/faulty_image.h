// An image served through the FUSE fixture (tests/fixtures/faulty_image_fs.cpp)
// so that chosen byte ranges fail with real kernel errors, for the tests of
// cf on a disk that goes bad.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Why no image can be served here (no /dev/fuse, or one that cannot be
// opened); "" where one can.
std::string faulty_image_missing();

// "FIRST-LAST" of the bytes of 512-byte sector `sector`, as a --fail rule names them.
std::string byte_range(std::uint64_t sector);

class faulty_image {
public:
    // Serves `image` with the fixture's `--fail` rules (each "BYTES:WHEN:ERRNO")
    // and waits, 30 s at most, until it is served; up() tells whether it was.
    faulty_image(const std::string &image, const std::vector<std::string> &fail_rules);
    // Unmounts it, ends the server and removes its mount point: anything
    // over it (a loop device) must be gone first.
    ~faulty_image();
    faulty_image(const faulty_image &) = delete;
    faulty_image &operator=(const faulty_image &) = delete;

    bool up() const;
    // The served image.
    std::string path() const { return mount_ + "/disk.img"; }

private:
    std::string mount_;
    pid_t server_ = -1;
};
