/*
 * Boots a guest in QEMU and drives it over three Unix sockets: one for the terminal cf runs on,
 * one for a shell, and one for QMP. The constructor builds the command line and start() connects
 * the sockets and waits for the shell, which must be ready before sh() or start_cf() can work.
 * After start_cf(), cf's output gathers in output_ only while wait_for() or wait_cf() reads the
 * terminal. What the drives were asked to read is taken from QEMU's trace log in the same scratch
 * directory as the sockets, and outcomes() picks cf's results out of its terminal output.
 */
#include "guest_vm.h"

#include "support/child_process.h"
#include "support/host.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// Where tools/vm/prepare put the kernel and the initramfs of this build.
std::string vm_files() { return CF_VM_DIR; }

// Returns a connected socket that the caller owns. The time is looked at only after a failed try,
// so there is at least one try whatever the limit.
int connect_to(const std::string &path, std::chrono::seconds limit)
{
    auto end = clock_type::now() + limit;
    for (;;) {
        // Each try takes a new socket, because a socket whose connect() failed is not portably
        // usable for another.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        if (clock_type::now() > end)
            throw std::runtime_error("QEMU did not open " + path);
        // QEMU creates its sockets as it starts: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void write_all(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error here instead of a SIGPIPE that would end the whole test
        // program.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the guest went away");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string guest_vm::why_not()
{
    if (run_command("command -v qemu-system-x86_64").empty())
        return "qemu-system-x86_64 is not installed (tools/install-deps installs it)";
    return {};
}

guest_vm::guest_vm(const vm_media &media)
{
    char templ[] = "/tmp/cf-vm-XXXXXX";
    if (!mkdtemp(templ))
        throw std::runtime_error("no temporary directory");
    dir_ = templ;
    std::string files = vm_files();
    if (access((files + "/kernel").c_str(), R_OK) != 0 || access((files + "/initrd.gz").c_str(), R_OK) != 0)
        throw std::runtime_error("no guest kernel in " + files + ": tools/vm/prepare has not run");

    // The order of the -serial options matters: the first port is the guest's ttyS0, which
    // start_cf() gives to cf, and the second is the shell's. With wait=off QEMU boots without
    // waiting for a client. panic=-1 makes a panicked kernel reboot at once and -no-reboot turns
    // that into QEMU's end, so a read sees end of file rather than running into its time limit.
    // The trace events are those floppy_reads() and usb_reads() look for.
    std::vector<std::string> args = {
        "qemu-system-x86_64", "-machine", "pc", "-accel", "tcg", "-m", "256", "-display", "none",
        "-monitor", "none", "-no-reboot", "-kernel", files + "/kernel", "-initrd", files + "/initrd.gz",
        "-append", std::string("console=tty0 panic=-1 loglevel=4") + (media.raw_floppy ? " cf.floppy=raw" : ""),
        "-chardev", "socket,id=term,path=" + dir_ + "/term.sock,server=on,wait=off", "-serial", "chardev:term",
        "-chardev", "socket,id=shell,path=" + dir_ + "/shell.sock,server=on,wait=off", "-serial", "chardev:shell",
        "-qmp", "unix:" + dir_ + "/qmp.sock,server=on,wait=off",
        "-trace", "enable=blk_co_preadv", "-trace", "enable=fdc_ioport_write",
        "-trace", "enable=scsi_disk_dma_command_READ", "-D", dir_ + "/trace.log"};
    // Without an image the drive is still there, only empty, so the guest finds a floppy drive
    // either way.
    if (media.floppy.empty()) {
        args.insert(args.end(), {"-drive", "if=floppy,index=0,id=floppy0"});
    } else {
        args.insert(args.end(), {"-drive", "if=floppy,index=0,format=raw,file=" + media.floppy});
    }
    if (!media.usb.empty()) {
        // The blkdebug prefix puts QEMU's error-injecting layer between the drive and its image,
        // steered by the rules file.
        std::string file = media.usb_rules.empty() ? media.usb : "blkdebug:" + media.usb_rules + ":" + media.usb;
        // A USB mass storage device with a SCSI disk of its own behind it,
        // which takes a block size; usb-storage's is not passed on.
        std::string block = std::to_string(media.usb_block_size);
        args.insert(args.end(), {"-device", "qemu-xhci", "-drive", "if=none,id=usb0,format=raw,file=" + file,
                                 "-device", "usb-bot,id=" + std::string(usb_device_id), "-device",
                                 "scsi-hd,bus=" + std::string(usb_device_id) + ".0,drive=usb0,removable=on," +
                                     "logical_block_size=" + block + ",physical_block_size=" + block});
    }
    // Starting the guest is this machine's business, not cf's: on a loaded
    // machine QEMU has been seen to drop a socket it had just accepted, so a
    // start that fails before the guest's shell is ready is tried again.
    for (int attempt = 1;; ++attempt) {
        try {
            start(args);
            return;
        } catch (const std::exception &e) {
            // Must come before the rethrow as well: the destructor does not run for an object
            // whose constructor threw, so QEMU would live on.
            stop();
            if (attempt == 3)
                throw;
            std::fprintf(stderr, "the guest did not start (try %d), starting it again: %s\n", attempt, e.what());
        }
    }
}

// Works from any half-started state and may be called twice: each descriptor and the pid is -1
// when there is nothing to end, and is set back to -1 here.
void guest_vm::stop()
{
    for (int *fd : {&shell_, &terminal_, &monitor_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (qemu_ > 0) {
        kill(qemu_, SIGKILL);
        // Waiting after the kill reaps the child and makes sure that it is gone before another
        // QEMU takes the same paths.
        waitpid(qemu_, nullptr, 0);
    }
    qemu_ = -1;
    for (const char *socket : {"/qmp.sock", "/shell.sock", "/term.sock"})
        unlink((dir_ + socket).c_str());
}

// On failure this leaves whatever it opened in the members, for the caller to release with stop().
void guest_vm::start(std::vector<std::string> args)
{
    child_setup setup;
    setup.output = dir_ + "/qemu.log";
    setup.null_input = true;
    qemu_ = start_child(std::move(args), setup);
    if (qemu_ < 0)
        throw std::runtime_error("fork failed");
    try {
        monitor_ = connect_to(dir_ + "/qmp.sock", std::chrono::seconds(60));
        shell_ = connect_to(dir_ + "/shell.sock", std::chrono::seconds(60));
        terminal_ = connect_to(dir_ + "/term.sock", std::chrono::seconds(60));
        // QMP speaks first and accepts no other command until qmp_capabilities has been sent, so
        // these two steps keep their order.
        read_until(monitor_, "\n", std::chrono::seconds(60)); // the greeting
        qmp("qmp_capabilities");
        // This marker says that the guest has booted as far as its shell; the longer limit allows
        // for a boot under emulation without hardware help.
        read_until(shell_, "@@ready@@\n", std::chrono::seconds(240));
    } catch (const std::exception &e) {
        // QEMU's log is added here, since a bare "did not open" would not tell why QEMU ended.
        throw std::runtime_error(std::string(e.what()) + "\nqemu: " + read_file(dir_ + "/qemu.log") +
                                 "\nconsole: " + console());
    }
}

guest_vm::~guest_vm()
{
    stop();
    // With CF_VM_KEEP set, to whatever value, the logs and the trace stay for a look after the
    // test.
    if (!dir_.empty() && !std::getenv("CF_VM_KEEP"))
        run_command("rm -rf '" + dir_ + "'");
}

// Returns everything up to and including `end`. It reads one byte at a time so that it takes
// nothing beyond `end`: what follows stays in the socket for the next call.
std::string guest_vm::read_until(int fd, const std::string &end, std::chrono::seconds limit)
{
    std::string got;
    auto deadline = clock_type::now() + limit;
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        if (left <= 0)
        {
            throw std::runtime_error("the guest did not answer in time; got: " + got + "\nconsole: " + console());
        }
        pollfd p{fd, POLLIN, 0};
        // Waits a second at most, then looks at the deadline again; an interrupted poll() goes the
        // same way.
        if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0)
            continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0)
        {
            int status = 0;
            // WNOHANG because QEMU may still be running with only the connection lost; the message
            // tells the two cases apart.
            pid_t ended = waitpid(qemu_, &status, WNOHANG);
            int error = n < 0 ? errno : 0;
            throw std::runtime_error("the guest went away (" + std::string(error ? std::strerror(error) : "end of file") +
                                     "); got: " + got + "\nQEMU " +
                                     (ended == qemu_ ? "ended with wait status " + std::to_string(status)
                                                     : std::string("still runs")) +
                                     "\nqemu: " + read_file(dir_ + "/qemu.log"));
        }
        got += c;
    }
    return got;
}

// The command's end is found by a marker that the shell prints after it: "echo hi" gives "hi", a
// newline and "@@rc=0@@", of which the caller gets the part before the marker. A command must
// therefore not print a line ending in "@@" itself, or the reading would stop there.
std::string guest_vm::sh(const std::string &command, int *status, std::chrono::seconds limit)
{
    send_to(shell_, command + " 2>&1; echo \"@@rc=$?@@\"\n");
    std::string got = read_until(shell_, "@@\n", limit);
    // Searches from the end, as the marker is the last thing read; the 5 below is the length of
    // "@@rc=".
    std::size_t mark = got.rfind("@@rc=");
    if (mark == std::string::npos)
        throw std::runtime_error("no status from the guest shell: " + got);
    if (status)
        *status = std::atoi(got.c_str() + mark + 5);
    return got.substr(0, mark);
}

// The inner shell writes its own pid and then becomes the program by exec, so the pid read back is
// the one to signal. Both files are removed first, so that neither this wait nor wait_cf() takes
// an earlier run's for this one's. `args` ends up inside single quotes, and with a user inside
// double quotes too, so it must hold neither.
void guest_vm::start_cf(const std::string &args, const std::string &user)
{
    // Takes in what an earlier run left waiting on the port, so that it is dropped with the old
    // output.
    read_terminal(0);
    output_.clear();
    // busybox's su runs the shell in its own process: the pid stays cf's.
    std::string program = user.empty() ? "cf " + args : "su -s /bin/sh " + user + " -c \"exec cf " + args + "\"";
    // Not a child of the shell: its end would interrupt the shell reading
    // the next command line, and the shell loses what it had read of it.
    std::string pid = sh("rm -f /tmp/cf.pid /tmp/cf.rc; ( ( sh -c 'echo $$ >/tmp/cf.pid; exec " + program +
                         " <>/dev/ttyS0 >&0 2>/tmp/cf.err'; echo $? >/tmp/cf.rc ) & ); "
                         "while [ ! -s /tmp/cf.pid ]; do usleep 1000; done; cat /tmp/cf.pid");
    cf_pid_ = std::atoi(pid.c_str());
}

void guest_vm::keys(const std::string &keys) { send_to(terminal_, keys); }

void guest_vm::send_to(int fd, const std::string &bytes)
{
    try {
        write_all(fd, bytes);
    } catch (const std::exception &e) {
        int status = 0;
        // The status stays 0 in the message if QEMU has not ended.
        waitpid(qemu_, &status, WNOHANG);
        throw std::runtime_error(std::string(e.what()) + " (QEMU wait status " + std::to_string(status) +
                                 ")\nqemu: " + read_file(dir_ + "/qemu.log") + "\nconsole: " + console());
    }
}

// Adds at most one read's worth to output_. A timeout, an error or end of file leaves it as it
// was, and the callers' own deadlines end their loops.
void guest_vm::read_terminal(int timeout_ms)
{
    pollfd p{terminal_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
        return;
    char bytes[65536];
    ssize_t n = read(terminal_, bytes, sizeof bytes);
    if (n > 0)
        output_.append(bytes, static_cast<std::size_t>(n));
}

// `done` sees all output since start_cf(), not just the new part, and is asked before the first
// read: text that has already arrived counts at once.
bool guest_vm::wait_for(const std::function<bool(const std::string &)> &done, std::chrono::seconds limit)
{
    auto deadline = clock_type::now() + limit;
    while (!done(output_)) {
        if (clock_type::now() > deadline)
            return false;
        read_terminal(200);
    }
    return true;
}

int guest_vm::wait_cf(std::chrono::seconds limit)
{
    // -1 means that cf still runs. The thread uses the shell socket and this one the terminal and
    // output_, so this atomic is all they share that changes.
    std::atomic<int> status{-1};
    // Keep reading the terminal port meanwhile, so that cf never blocks on it.
    std::thread reader([&] {
        int code = -1;
        try {
            code = std::atoi(sh("while [ ! -s /tmp/cf.rc ]; do usleep 10000; done; cat /tmp/cf.rc", nullptr, limit).c_str());
        } catch (const std::exception &) {
            // Beyond the 0 to 255 of an exit status, so a timeout or a lost guest cannot pass for
            // an end of cf.
            code = 1000;
        }
        status = code;
    });
    // Five seconds more than the shell command gets, so that its own time limit is normally the
    // one that decides.
    auto deadline = clock_type::now() + limit + std::chrono::seconds(5);
    while (status < 0 && clock_type::now() < deadline)
        read_terminal(100);
    reader.join();
    // Picks up what cf wrote just before it ended, after the loop's last read.
    read_terminal(100);
    return status;
}

std::string guest_vm::cf_stderr() { return sh("cat /tmp/cf.err"); }

// `arguments` is put in as it stands and must be valid JSON. QEMU sends event lines between
// replies; those are passed over. An error reply is returned like a success, so a caller that
// cares must look at it.
std::string guest_vm::qmp(const std::string &command, const std::string &arguments)
{
    send_to(monitor_, "{\"execute\": \"" + command + "\", \"arguments\": " + arguments + "}\n");
    for (;;) {
        std::string line = read_until(monitor_, "\n", std::chrono::seconds(60));
        if (line.find("\"return\"") != std::string::npos || line.find("\"error\"") != std::string::npos)
            return line;
    }
}

namespace {

// The sectors that the trace's lines matching `pattern` name: the first
// group is where a read starts, the second, if any, its length in bytes.
std::vector<long> traced_sectors(const std::string &path, const std::regex &pattern, long unit)
{
    std::vector<long> sectors;
    std::ifstream trace(path);
    std::string line;
    std::smatch m;
    while (std::getline(trace, line))
        if (std::regex_search(line, m, pattern)) {
            // `unit` turns the first number into a sector. For a floppy read at offset 9216 of
            // 4608 bytes, 9216 / 512 is 18 and 4608 / 512 is 9, which gives sectors 18 to 26. A
            // pattern with one group gives one sector a line.
            long first = std::stol(m[1]) / unit;
            long count = m.size() > 2 && m[2].matched ? std::stol(m[2]) / 512 : 1;
            for (long s = first; count > 0; ++s, --count)
                sectors.push_back(s);
        }
    return sectors;
}

} // namespace

// The trace is read from its start at each call, so the list grows through the test; compare its
// size before and after a step to see that step's reads.
std::vector<long> guest_vm::floppy_reads()
{
    static const std::regex read(R"(blk_co_preadv .* offset (\d+) bytes (\d+))");
    return traced_sectors(dir_ + "/trace.log", read, 512);
}

std::vector<long> guest_vm::usb_reads()
{
    static const std::regex read(R"(scsi_disk_dma_command_READ.*sector (\d+))");
    // The trace names a sector here, not a byte offset, so the unit is 1.
    return traced_sectors(dir_ + "/trace.log", read, 1);
}

std::string guest_vm::console()
{
    // The kernel's console is not kept: a port of its own would share an
    // interrupt line with the others.  QEMU's own messages are.
    return read_file(dir_ + "/qemu.log");
}

std::vector<std::string> outcomes(const std::string &output, std::size_t from)
{
    // Every pass writes carriage return, 30 characters, carriage return.
    std::vector<std::string> found;
    for (std::size_t i = output.find('\r', from); i != std::string::npos && i + 31 < output.size();) {
        // With the opening return at i, the text fills i + 1 to i + 30 and the closing return must
        // stand at i + 31. A return, newline or escape any earlier means that this is other
        // output.
        if (output[i + 31] == '\r' && output.find_first_of("\r\n\x1b", i + 1) == i + 31) {
            std::string text = output.substr(i + 1, 30);
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.rfind("Enter ", 0) != 0) // a prompt with its answer is no outcome
                found.push_back(text);
            // Goes on behind the closing return, which would otherwise be taken for the opening
            // one of the next outcome.
            i = output.find('\r', i + 32);
        } else {
            i = output.find('\r', i + 1);
        }
    }
    return found;
}

image_dir::image_dir()
{
    char templ[] = "/tmp/cf-vm-images-XXXXXX";
    const char *made = mkdtemp(templ);
    if (!made)
        throw std::runtime_error(std::string("no directory for the images: ") + std::strerror(errno));
    path_ = made;
}

image_dir::~image_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

// An existing image of that name is overwritten. 1440 KiB makes 1440 blocks, 1474560 bytes; the
// stream closes on return, so the caller gets a file with its buffer written out.
std::string image_dir::make(const std::string &name, long kib, char fill)
{
    std::string path = path_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string block(1024, fill);
    for (long i = 0; i < kib; ++i)
        out.write(block.data(), 1024);
    return path;
}
