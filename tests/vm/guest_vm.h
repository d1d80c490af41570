// Debian's stock kernel in QEMU with cf inside: the kernel's own floppy and
// USB storage drivers, on QEMU's emulated floppy controller and USB drive.
//
// The guest has two serial ports: the terminal cf runs on, and a shell that
// the test drives one command a line.  QMP changes and ejects the media; QEMU's trace of the floppy's
// image reads shows what reached the emulated drive.
#pragma once

#include "support/screen_model.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct vm_media {
    std::string floppy;     // image in drive A:; empty: no disk in the drive
    bool raw_floppy = false; // the floppy module built with FDRAWCMD, not the stock one
    std::string usb;        // image of a USB floppy drive; empty: none
    std::string usb_rules;  // blkdebug rules under the USB drive's image
    unsigned usb_block_size = 512; // the USB drive's logical block size in bytes
};

// A scratch directory for a test's disk images, removed with it.
class image_dir {
public:
    image_dir();
    ~image_dir();
    image_dir(const image_dir &) = delete;
    image_dir &operator=(const image_dir &) = delete;
    // An image of `kib` KiB whose every byte is `fill`.
    std::string make(const std::string &name, long kib, char fill = '\xe5');
    std::string path_;
};

// QMP's name for the USB drive, for device_del.
constexpr char usb_device_id[] = "usbdisk";

class guest_vm {
public:
    // Why QEMU cannot run here, or "" when it can.
    static std::string why_not();

    explicit guest_vm(const vm_media &media);
    ~guest_vm();
    guest_vm(const guest_vm &) = delete;
    guest_vm &operator=(const guest_vm &) = delete;

    // Runs a shell command in the guest; its output (standard error too).
    std::string sh(const std::string &command, int *status = nullptr,
                   std::chrono::seconds limit = std::chrono::seconds(120));

    // Starts cf with `args` on the guest's terminal port, in the background;
    // as `user` where one is named, else as root.
    void start_cf(const std::string &args, const std::string &user = {});
    void keys(const std::string &keys);
    // Reads cf's output until `done` holds for it, or the time runs out.
    bool wait_for(const std::function<bool(const std::string &output)> &done,
                  std::chrono::seconds limit = std::chrono::seconds(120));
    // Waits for cf to end; its exit status.
    int wait_cf(std::chrono::seconds limit = std::chrono::seconds(120));
    std::string cf_stderr();
    const std::string &output() const { return output_; }
    pid_t cf_pid() const { return cf_pid_; }

    // A QMP command with its arguments as JSON; the whole reply.
    std::string qmp(const std::string &command, const std::string &arguments = "{}");

    // The sectors of the floppy image QEMU has read so far, in order.
    std::vector<long> floppy_reads();
    // The first sector of every READ command the USB drive has served so far.
    std::vector<long> usb_reads();

    std::string console();

private:
    // Boots QEMU with `args` and waits for the guest's shell; stop() ends it.
    void start(std::vector<std::string> args);
    void stop();
    void read_terminal(int timeout_ms);
    void send_to(int fd, const std::string &bytes);
    std::string read_until(int fd, const std::string &end, std::chrono::seconds limit);

    std::string dir_;
    pid_t qemu_ = -1;
    int shell_ = -1, terminal_ = -1, monitor_ = -1;
    std::string output_;
    pid_t cf_pid_ = -1;
};

// The outcomes cf wrote on its outcome line in `output`, from `from` on:
// "" for a pass that succeeded, the error text for one that failed.
std::vector<std::string> outcomes(const std::string &output, std::size_t from = 0);
