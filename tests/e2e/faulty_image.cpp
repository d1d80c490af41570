/*
 * Runs a FUSE server as a child process on a fresh temporary directory. The constructor polls up()
 * until the image is served, the child exits or the deadline passes; mount_ and server_ tell the
 * destructor what there is to undo.
 */
#include "faulty_image.h"

#include "support/child_process.h"
#include "support/host.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr long fuse_magic = 0x65735546;

} // namespace

std::string faulty_image_missing()
{
    if (access("/dev/fuse", F_OK) != 0)
        return "no /dev/fuse here: the failing disk cannot be served";
    // Existence is not enough: the node may be there yet refuse this user.
    int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("/dev/fuse exists but cannot be opened (") + std::strerror(errno) +
               "): the failing disk cannot be served";
    close(fd);
    return "";
}

std::string byte_range(std::uint64_t sector)
{
    // Both ends are inclusive: sector 100 gives 51200-51711.
    return std::to_string(sector * 512) + "-" + std::to_string(sector * 512 + 511);
}

faulty_image::faulty_image(const std::string &image, const std::vector<std::string> &fail_rules)
{
    char dir[] = "/tmp/cf_fuse_XXXXXX";
    if (!mkdtemp(dir))
        return;
    mount_ = dir;
    std::vector<std::string> args = {FAULTY_FS, image, mount_};
    for (const std::string &rule : fail_rules) {
        args.push_back("--fail");
        args.push_back(rule);
    }
    server_ = start_child(args);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!up() && server_ > 0 && waitpid(server_, nullptr, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10000); // between looks at the mount, not a wait for it
}

faulty_image::~faulty_image()
{
    if (server_ > 0) {
        run_command("umount " + mount_ + " 2>/dev/null");
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    // Comes after the unmount, since a directory still mounted on cannot be removed.
    if (!mount_.empty())
        rmdir(mount_.c_str());
}

bool faulty_image::up() const
{
    struct statfs fs;
    struct stat st;
    // Before the mount, statfs succeeds on the plain directory too, so the filesystem type must
    // match.
    return !mount_.empty() && statfs(mount_.c_str(), &fs) == 0 && fs.f_type == fuse_magic &&
           stat(path().c_str(), &st) == 0 && st.st_size > 0;
}
