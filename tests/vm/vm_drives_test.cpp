// cf inside a QEMU guest running Debian's stock kernel, on the kernel's own
// floppy driver (the stock module, and one built with FDRAWCMD) and its USB
// storage driver: row 21 and what reached the emulated drive.
#include "guest_vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

bool has(const std::string &output, const std::string &text) { return output.find(text) != std::string::npos; }

// The end of cf's output, for failure messages.
std::string tail(const std::string &output) { return output.size() > 600 ? output.substr(output.size() - 600) : output; }

std::size_t passes(const std::string &output) { return outcomes(output).size(); }

// cf on A:, its menu up.
void start_on_a(guest_vm &vm, const std::string &args)
{
    vm.start_cf(args + " --terminal vt52");
    ASSERT_TRUE(vm.wait_for([](const std::string &o) { return has(o, "Enter Choice... "); }))
        << tail(vm.output()) << vm.cf_stderr();
    vm.keys("A");
}

// Types a number at its prompt, and waits until cf has taken it: the
// command prompt again.
void answer(guest_vm &vm, const std::string &prompt, const std::string &number)
{
    std::size_t from = vm.output().size();
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { return o.find(prompt, from > 200 ? from - 200 : 0) != std::string::npos; }, 60s))
        << tail(vm.output());
    from = vm.output().size();
    vm.keys(number + "\r");
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { return o.find("Enter Choice... ", from) != std::string::npos; }, 60s))
        << tail(vm.output());
}

void set_run(guest_vm &vm, int first, int count)
{
    vm.keys("S");
    answer(vm, "Enter Beginning Sector", std::to_string(first));
    vm.keys("N");
    answer(vm, "Enter Number Of Sectors", std::to_string(count));
}

// Starts the read and waits for `n` passes.
void read_for(guest_vm &vm, std::size_t n)
{
    std::size_t before = passes(vm.output());
    vm.keys("R");
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { return passes(o) >= before + n; }))
        << tail(vm.output()) << vm.console();
}

void wait_passes(guest_vm &vm, std::size_t n)
{
    std::size_t before = passes(vm.output());
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { return passes(o) >= before + n; })) << tail(vm.output());
}

// Ends the read with a key and waits for the prompt.
void stop_read(guest_vm &vm)
{
    std::size_t from = vm.output().size();
    vm.keys(" ");
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { return o.find("Enter Choice", from) != std::string::npos; }, 60s))
        << "a key did not stop the read\n" << tail(vm.output()) << vm.sh("cat /proc/" + std::to_string(vm.cf_pid()) + "/stack");
}

void quit(guest_vm &vm)
{
    vm.keys("Q");
    int status = vm.wait_cf();
    EXPECT_EQ(status, 0) << vm.cf_stderr() << tail(vm.output())
                         << vm.sh("tail -5 /tmp/commands; dmesg | tail -20");
}

std::set<std::string> distinct(const std::vector<std::string> &texts) { return {texts.begin(), texts.end()}; }

struct floppy_module {
    const char *name;
    bool raw;
};

void PrintTo(const floppy_module &module, std::ostream *out) { *out << module.name; }

// A test of the guest's drivers, skipped where no guest can start here.
template <typename Base = testing::Test>
class guest_test : public Base {
protected:
    void SetUp() override
    {
        std::string why = guest_vm::why_not();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

class floppy_vm : public guest_test<testing::TestWithParam<floppy_module>> {
protected:
    image_dir images_;
};

// One continuous read of `n` passes or more: the sectors of the floppy image
// QEMU read meanwhile, and the passes cf showed.
struct measured {
    std::vector<long> sectors;
    long passes;
};

measured measure(guest_vm &vm, std::size_t n)
{
    std::size_t from = vm.output().size();
    std::size_t r0 = vm.floppy_reads().size();
    read_for(vm, n);
    stop_read(vm); // every pass has shown its outcome once the prompt is back
    std::vector<long> all = vm.floppy_reads();
    return {std::vector<long>(all.begin() + static_cast<long>(r0), all.end()),
            static_cast<long>(outcomes(vm.output(), from).size())};
}

TEST_P(floppy_vm, every_pass_reaches_the_disk)
{
    guest_vm vm({images_.make("hd.img", 1440), GetParam().raw, {}, {}});
    start_on_a(vm, "-a /dev/fd0");
    read_for(vm, 3); // the first pass opens the drive: the driver reads to learn the format
    stop_read(vm);
    measured one = measure(vm, 40);
    // One sector at 0: the driver reads to the end of the cylinder (36
    // sectors); the raw commands read exactly the run.
    long per_pass = GetParam().raw ? 1 : 36;
    EXPECT_EQ(static_cast<long>(one.sectors.size()), one.passes * per_pass);
    for (long s : one.sectors)
        EXPECT_LT(s, per_pass);

    // Sectors 30 to 39 cross from cylinder 0 into cylinder 1.
    set_run(vm, 30, 10);
    measured ten = measure(vm, 30);
    per_pass = GetParam().raw ? 10 : 42;
    EXPECT_EQ(static_cast<long>(ten.sectors.size()), ten.passes * per_pass);
    for (long s : ten.sectors) {
        EXPECT_GE(s, 30);
        EXPECT_LT(s, GetParam().raw ? 40 : 72);
    }
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{""});
    quit(vm);

    // Without write permission on the node the launcher says so and stops.
    int status = -1;
    std::string said = vm.sh("chmod 0644 /dev/fd0; su -s /bin/sh user -c 'cf -a /dev/fd0 </dev/null'", &status);
    EXPECT_EQ(status, 2) << said;
    EXPECT_TRUE(has(said, "read and write permission")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Never named, the built-in A: is a drive that is not ready, and standard
    // error says why; the drive the user named reads.
    vm.sh("dd if=/dev/zero of=/tmp/b.img bs=1k count=1440 2>/dev/null; chmod 0644 /tmp/b.img");
    for (const char *mode : {"0644", "0600"}) {
        vm.sh(std::string("chmod ") + mode + " /dev/fd0");
        vm.start_cf("-b /tmp/b.img --terminal vt52 --quiet", "user");
        ASSERT_TRUE(vm.wait_for([](const std::string &o) { return has(o, "Enter Choice... "); }))
            << mode << tail(vm.output()) << vm.cf_stderr();
        vm.keys("A");
        read_for(vm, 3);
        stop_read(vm);
        EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{"Drive not ready"}) << mode;
        std::size_t on_b = vm.output().size();
        vm.keys("B");
        read_for(vm, 3);
        stop_read(vm);
        EXPECT_EQ(distinct(outcomes(vm.output(), on_b)), std::set<std::string>{""}) << mode;
        quit(vm);
        std::string err = vm.cf_stderr();
        EXPECT_EQ(err.rfind("cf: A: /dev/fd0: ", 0), 0u) << mode << ": " << err;
        EXPECT_TRUE(has(err, "Drive not ready")) << mode << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << mode << ": " << err;
    }
    vm.sh("chmod 0660 /dev/fd0");
}

TEST_P(floppy_vm, failures_are_named_and_the_driver_is_left_as_it_was)
{
    guest_vm vm({images_.make("dd.img", 720), GetParam().raw, {}, {}});
    std::string before = vm.sh("fdprobe maxerrs /dev/fd0");
    ASSERT_TRUE(std::regex_match(before, std::regex("\\d+ \\d+\n"))) << before;

    // A 720 KB disk through the 1.44 MB node: the controller reads at the
    // wrong data rate and finds no address mark.
    std::string text = GetParam().raw ? "General failure" : "Read fault";
    for (const char *retries : {"", " --retries 1"}) {
        start_on_a(vm, std::string("-a /dev/fd0u1440") + retries);
        read_for(vm, 10);
        if (*retries) {
            // The node cf holds: the driver refuses every other node of the drive meanwhile.
            // (The raw path holds the auto-detecting node, and leaves the driver's setting alone.)
            EXPECT_EQ(vm.sh(GetParam().raw ? "fdprobe maxerrs /dev/fd0" : "fdprobe maxerrs /dev/fd0u1440"),
                      GetParam().raw ? before : "0 0\n");
        }
        stop_read(vm);
        EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{text}) << retries;
        quit(vm);
        EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before) << retries;
    }

    // Put back after SIGTERM, and once only when two letters name the drive.
    start_on_a(vm, "-a /dev/fd0u1440 -b /dev/fd0u1440 --retries 2");
    read_for(vm, 3);
    vm.sh("kill -TERM " + std::to_string(vm.cf_pid()));
    vm.wait_cf();
    EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before);

    // A fixed-format node that fits the disk, with --retries: not refused,
    // and the run placed in the node's format (sector 9 of a 720 KB disk is
    // the first of head 1) in the log and the summary.
    start_on_a(vm, "-a /dev/fd0u720 --retries 2 --log /tmp/fixed.jsonl");
    set_run(vm, 9, 1);
    read_for(vm, 10);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{""});
    quit(vm);
    EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before);
    std::string start = vm.sh("grep '\"event\":\"start\"' /tmp/fixed.jsonl");
    EXPECT_TRUE(has(start, "\"geometry\":{\"cylinders\":80,\"heads\":2,\"sectors\":9,\"sector_bytes\":512},"
                           "\"place\":\"C0 H1 S1\"")) << start;
    std::string summary = vm.cf_stderr();
    EXPECT_TRUE(has(summary, "A: sector 9 (C0 H1 S1): ")) << summary;

    // Started by --read, the read ends by itself with its verdict as the
    // exit status, and the driver is put back; the log names the tries asked for.
    for (auto [node, verdict] : {std::pair{"/dev/fd0u720", 0}, std::pair{"/dev/fd0u1440", 1}}) {
        vm.start_cf(std::string("-a ") + node + " --retries 2 --read A:0+9 --passes 5 --terminal vt52 --log /tmp/read.jsonl");
        EXPECT_EQ(vm.wait_cf(), verdict) << node << vm.cf_stderr() << tail(vm.output());
        EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before) << node;
    }
    std::string log = vm.sh("cat /tmp/read.jsonl");
    EXPECT_TRUE(has(log, "\"disk_types\":[1224,2391],\"retries\":2,\"drive\":\"A\"")) << log;
    std::regex stopped("\"by\":\"passes\",\"passes\":5,");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), stopped), std::sregex_iterator()), 2) << log;
}

// What the guest's kernel says of a read that does not end: cf's kernel
// stack and the floppy's requests in flight, read in one command.
struct stuck_read {
    std::string stack;
    long in_flight = 0; // reads and writes the block layer has given the floppy driver
    // cf waits in the block layer for a request the floppy driver still holds.
    bool held_by_the_driver() const { return stack.find("submit_bio_wait") != std::string::npos && in_flight > 0; }
};

std::ostream &operator<<(std::ostream &out, const stuck_read &read)
{
    return out << "cf's kernel stack:\n" << read.stack << "requests of fd0 in flight: " << read.in_flight << "\n";
}

stuck_read look_at_the_read(guest_vm &vm)
{
    // Not ending in "@@": that ends the answer of the guest's shell.
    const std::string mark = "-- in flight --";
    std::string both = vm.sh("cat /proc/" + std::to_string(vm.cf_pid()) + "/stack; echo '" + mark +
                             "'; cat /sys/block/fd0/inflight");
    stuck_read read;
    std::size_t at = both.find(mark + "\n");
    read.stack = both.substr(0, at);
    if (at != std::string::npos) {
        std::istringstream counts(both.substr(at + mark.size() + 1));
        long reads = 0, writes = 0;
        counts >> reads >> writes;
        read.in_flight = reads + writes;
    }
    return read;
}

// Waits for `n` passes after `from` and the latest of them blank; then every
// outcome since `from` must be blank but for the drive found not ready in
// the pass that met the change.  The disk changed under a read of the stock
// module can leave the driver's request unfinished for good, as an eject
// does: then what the kernel says of the read, for the caller to skip with.
std::string expect_reads_again(guest_vm &vm, std::size_t from, std::size_t n = 10)
{
    if (!vm.wait_for([&](const std::string &o) {
            auto all = outcomes(o, from);
            return all.size() >= n && std::all_of(all.end() - 3, all.end(), [](const std::string &t) { return t.empty(); });
        })) {
        stuck_read read = look_at_the_read(vm);
        std::ostringstream said;
        said << read;
        if (read.held_by_the_driver())
            return "the floppy driver never finished the read the change of disk cut short\n" + said.str();
        ADD_FAILURE() << "no blank pass after the change of disk, and no request of the floppy driver holds cf's read\n"
                      << said.str() << tail(vm.output());
        return {};
    }
    std::vector<std::string> after = outcomes(vm.output(), from);
    std::set<std::string> seen = distinct(after);
    seen.erase("");
    seen.erase("Drive not ready");
    EXPECT_EQ(seen, std::set<std::string>{}) << tail(vm.output());
    EXPECT_LE(std::count(after.begin(), after.end(), "Drive not ready"), 1) << tail(vm.output());
    return {};
}

TEST_P(floppy_vm, a_disk_swapped_for_another_format_reads_in_its_own_with_no_empty_pass_between)
{
    std::string hd = images_.make("hd.img", 1440), dd = images_.make("dd.img", 720);
    auto swap_to = [&](guest_vm &vm, const std::string &image) {
        vm.qmp("blockdev-change-medium", "{\"device\": \"floppy0\", \"filename\": \"" + image + "\", \"format\": \"raw\"}");
    };
    guest_vm vm({hd, GetParam().raw, {}, {}});
    start_on_a(vm, "-a /dev/fd0");
    read_for(vm, 5);
    stop_read(vm);
    // At the menu, each way.
    for (const std::string &image : {dd, hd, dd}) {
        swap_to(vm, image);
        std::size_t from = vm.output().size();
        read_for(vm, 1);
        if (std::string stuck = expect_reads_again(vm, from); !stuck.empty())
            GTEST_SKIP() << stuck;
        stop_read(vm);
    }
    // The 720 KB disk's own end, in the double-sided disk type's sectors.
    vm.keys("1");
    set_run(vm, 1438, 2);
    std::size_t from = vm.output().size();
    read_for(vm, 10);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output(), from)), std::set<std::string>{""});
    set_run(vm, 1440, 1);
    from = vm.output().size();
    read_for(vm, 5);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output(), from)), std::set<std::string>{"Sector not found"});
    // During a read, each way; last, as the stock driver may never finish
    // the read a change cuts short.
    set_run(vm, 9, 1);
    read_for(vm, 5);
    for (const std::string &image : {hd, dd}) {
        from = vm.output().size();
        swap_to(vm, image);
        if (std::string stuck = expect_reads_again(vm, from); !stuck.empty())
            GTEST_SKIP() << stuck;
    }
    stop_read(vm);
    quit(vm);
}

TEST_P(floppy_vm, an_empty_drive_is_not_ready_and_a_changed_disk_reads_at_once)
{
    // Booted with a 1.44 MB disk, so that QEMU makes the drive a 1.44 MB one.
    std::string disk = images_.make("hd.img", 1440);
    guest_vm vm({disk, GetParam().raw, {}, {}});
    vm.qmp("eject", "{\"device\": \"floppy0\", \"force\": true}");
    start_on_a(vm, "-a /dev/fd0");
    read_for(vm, 3);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{"Drive not ready"});

    vm.qmp("blockdev-change-medium", "{\"device\": \"floppy0\", \"filename\": \"" + disk + "\", \"format\": \"raw\"}");
    ASSERT_TRUE(vm.wait_for([](const std::string &o) { auto all = outcomes(o); return !all.empty() && all.back().empty(); }))
        << tail(vm.output());
    std::size_t inserted = vm.output().size();
    wait_passes(vm, 20);
    EXPECT_EQ(distinct(outcomes(vm.output(), inserted)), std::set<std::string>{""});
    stop_read(vm);
    quit(vm);

    // A format the driver cannot detect on the auto-detecting node.
    std::string unknown = images_.make("ed.img", 2880);
    vm.qmp("blockdev-change-medium", "{\"device\": \"floppy0\", \"filename\": \"" + unknown + "\", \"format\": \"raw\"}");
    start_on_a(vm, "-a /dev/fd0");
    read_for(vm, 3);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{"Unknown media type"});
    quit(vm);
}

// Another program holds `node` (fdprobe): the driver refuses every other
// node of the drive meanwhile.  The holder's pid.
std::string hold(guest_vm &vm, const std::string &node)
{
    std::string pid = vm.sh("rm -f /tmp/hold.out; fdprobe hold " + node + " >/tmp/hold.out & echo $!; "
                            "while [ ! -s /tmp/hold.out ]; do usleep 1000; done");
    return pid.substr(0, pid.find('\n'));
}

TEST_P(floppy_vm, a_node_another_program_holds_is_not_ready_until_it_lets_go_and_the_retries_go_back)
{
    guest_vm vm({images_.make("dd.img", 720), GetParam().raw, {}, {}});
    std::string before = vm.sh("fdprobe maxerrs /dev/fd0");
    start_on_a(vm, "-a /dev/fd0 -b /dev/fd0u720 --retries 2");
    read_for(vm, 3);
    stop_read(vm);
    // Held on A:'s node: B:'s node is refused while it is held.  The raw
    // commands go through A:'s node for both letters, and need no other.
    std::string holder = hold(vm, "/dev/fd0");
    std::size_t from = vm.output().size();
    vm.keys("B");
    read_for(vm, 5);
    EXPECT_EQ(distinct(outcomes(vm.output(), from)),
              std::set<std::string>{GetParam().raw ? "" : "Drive not ready"}) << tail(vm.output());
    from = vm.output().size();
    vm.sh("kill " + holder);
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) {
        auto all = outcomes(o, from);
        return all.size() >= 5 && std::all_of(all.end() - 5, all.end(), [](const std::string &t) { return t.empty(); });
    })) << tail(vm.output());
    stop_read(vm);
    from = vm.output().size();
    vm.keys("A");
    read_for(vm, 3);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output(), from)), std::set<std::string>{""});
    quit(vm);
    EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before);
    if (GetParam().raw)
        return; // the raw path changes no setting of the driver's

    // Left with no descriptor at all: the control descriptor on B:'s node,
    // that node held by another program and then removed, A:'s refused.
    // The restore at the end goes through whichever node opens then, and
    // says so on standard error when none does.
    for (bool held_at_end : {false, true}) {
        vm.sh("[ -e /dev/fd0u720 ] || mknod /dev/fd0u720 b 2 16");
        start_on_a(vm, "-a /dev/fd0 -b /dev/fd0u720 --retries 2 --quiet");
        vm.keys("B");
        read_for(vm, 3);
        stop_read(vm);
        holder = hold(vm, "/dev/fd0u720");
        vm.sh("rm /dev/fd0u720");
        from = vm.output().size();
        vm.keys("A");
        read_for(vm, 3);
        stop_read(vm);
        EXPECT_EQ(distinct(outcomes(vm.output(), from)), std::set<std::string>{"Drive not ready"}) << held_at_end;
        if (!held_at_end)
            vm.sh("kill " + holder + "; while [ -e /proc/" + holder + " ]; do usleep 1000; done");
        quit(vm);
        std::string err = vm.cf_stderr();
        if (held_at_end) {
            EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0 2>&1"), "/dev/fd0: Device or resource busy\n");
            EXPECT_TRUE(has(err, "cf: /dev/fd0u720: the floppy driver's retry setting could not be put back")) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            vm.sh("kill " + holder);
        } else {
            EXPECT_EQ(vm.sh("fdprobe maxerrs /dev/fd0"), before);
            EXPECT_EQ(err, "");
        }
    }
}

TEST_P(floppy_vm, a_disk_ejected_during_the_read_is_not_ready_from_the_next_pass)
{
    guest_vm vm({images_.make("hd.img", 1440), GetParam().raw, {}, {}});
    start_on_a(vm, "-a /dev/fd0");
    read_for(vm, 5);
    ASSERT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{""}) << "the disk did not read before the eject";
    std::size_t ejected = vm.output().size();
    vm.qmp("eject", "{\"device\": \"floppy0\", \"force\": true}");
    if (!vm.wait_for([&](const std::string &o) { return outcomes(o, ejected).size() > 2 &&
                                                       outcomes(o, ejected).back() == "Drive not ready"; },
                     60s)) {
        // On a loaded machine the kernel's floppy driver has been seen never to
        // finish the request that the eject cut short, cf's read waiting for it
        // in the block layer.  That is the driver's; any other silence is cf's.
        stuck_read read = look_at_the_read(vm);
        if (read.held_by_the_driver())
            GTEST_SKIP() << "the floppy driver never finished the read the eject cut short\n" << read;
        FAIL() << "no pass after the eject, and no request of the floppy driver holds cf's read\n"
               << read << tail(vm.output());
    }
    wait_passes(vm, 5);
    std::set<std::string> after = distinct(outcomes(vm.output(), ejected));
    after.erase(""); // the passes up to the eject may have read
    EXPECT_EQ(after, std::set<std::string>{"Drive not ready"});
    stop_read(vm); // the key still ends the read
    quit(vm);
}

// A run past the end of a 720 KB disk read through its fixed-format node,
// with --per-sector: the raw path names the first missing sector without
// another read, and either path judges each sector of the run.
TEST_P(floppy_vm, a_run_past_the_end_of_the_disk_names_its_first_missing_sector)
{
    guest_vm vm({images_.make("dd.img", 720), GetParam().raw, {}, {}});
    start_on_a(vm, "-a /dev/fd0u720 --per-sector --log /tmp/sectors.jsonl");
    vm.keys("1"); // the double-sided disk type reaches past sector 1439
    set_run(vm, 1435, 10);
    read_for(vm, 3);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{"Sector not found"});
    quit(vm);
    std::string log = vm.sh("cat /tmp/sectors.jsonl");
    // The raw path's reply names the sector; on the stock driver reading on found it.
    EXPECT_TRUE(has(log, "\"first_failed_sector\":1440,")) << log;
    // The stock driver tells the tries of each single-sector read; the raw
    // path read the sectors before the failure in one command, tries unknown.
    std::string map = GetParam().raw ? "-----XXXXX" : ".....XXXXX";
    std::string summary = vm.cf_stderr();
    EXPECT_TRUE(has(summary, "\n    1435 " + map + "\n")) << summary;
    EXPECT_TRUE(has(summary, "\n   sector 1440: failed ")) << summary;
}

INSTANTIATE_TEST_SUITE_P(modules, floppy_vm,
                         testing::Values(floppy_module{"stock", false}, floppy_module{"rawcmd", true}),
                         [](const auto &row) { return std::string(row.param.name); });

class usb_vm : public guest_test<> {
protected:
    // A 1.44 MB disk with one partition, as a USB floppy drive: by default
    // from sector 63, 2000 sectors long; the table counts in the device's
    // logical blocks.
    std::string partitioned(unsigned start = 63, unsigned length = 2000)
    {
        std::string path = images_.make("usb.img", 1440, '\0');
        std::fstream disk(path, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char entry[16] = {0, 1, 1, 0, 0x01, 1, 18, 79};
        for (int i = 0; i < 4; ++i) {
            entry[8 + i] = static_cast<unsigned char>(start >> (8 * i));
            entry[12 + i] = static_cast<unsigned char>(length >> (8 * i));
        }
        disk.seekp(0x1BE);
        disk.write(reinterpret_cast<char *>(entry), sizeof entry);
        disk.seekp(510);
        disk.write("\x55\xAA", 2);
        return path;
    }
    void wait_for_disk(guest_vm &vm, const std::string &node = "/dev/sda1")
    {
        vm.sh("while [ ! -e " + node + " ]; do usleep 20000; done");
    }
    image_dir images_;
};

TEST_F(usb_vm, every_pass_is_one_read_of_the_drive_and_a_partition_reads_its_own_sectors)
{
    std::string disk = partitioned();
    guest_vm vm({{}, false, disk, {}});
    wait_for_disk(vm);
    start_on_a(vm, "-a /dev/sda");
    read_for(vm, 5);
    std::size_t p1 = passes(vm.output()), r1 = vm.usb_reads().size();
    wait_passes(vm, 30);
    std::size_t p2 = passes(vm.output());
    std::vector<long> reads = vm.usb_reads();
    std::vector<long> during(reads.begin() + static_cast<long>(r1), reads.end());
    EXPECT_NEAR(static_cast<double>(during.size()), static_cast<double>(p2 - p1), 2.0);
    for (long sector : during)
        EXPECT_EQ(sector, 0);

    // Taken out: not ready; put back: read again.
    std::size_t ejected = vm.output().size();
    vm.qmp("eject", "{\"device\": \"usb0\", \"force\": true}");
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { auto all = outcomes(o, ejected); return !all.empty() && all.back() == "Drive not ready"; }))
        << tail(vm.output());
    std::size_t inserted = vm.output().size();
    vm.qmp("blockdev-change-medium", "{\"device\": \"usb0\", \"filename\": \"" + disk + "\", \"format\": \"raw\"}");
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) { auto all = outcomes(o, inserted); return !all.empty() && all.back().empty(); }))
        << tail(vm.output());
    std::set<std::string> seen = distinct(outcomes(vm.output()));
    EXPECT_EQ(seen, (std::set<std::string>{"", "Drive not ready"}));
    stop_read(vm);
    quit(vm);

    // Sector 0 of the partition is sector 63 of the disk.
    wait_for_disk(vm);
    std::size_t before = vm.usb_reads().size();
    start_on_a(vm, "-a /dev/sda1");
    read_for(vm, 10);
    stop_read(vm);
    quit(vm);
    reads = vm.usb_reads();
    ASSERT_GT(reads.size(), before + 5);
    for (std::size_t i = before; i < reads.size(); ++i)
        EXPECT_EQ(reads[i], 63);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{""});
}

// The outcomes from a change on: passes that still read, then nothing but
// `text`, at least `n` times.
void expect_reads_then_only(const std::vector<std::string> &after, const std::string &text, std::size_t n)
{
    auto first_failed = std::find_if(after.begin(), after.end(), [](const std::string &t) { return !t.empty(); });
    ASSERT_GE(static_cast<std::size_t>(after.end() - first_failed), n);
    EXPECT_EQ(distinct(std::vector<std::string>(first_failed, after.end())), std::set<std::string>{text});
}

TEST_F(usb_vm, a_drive_unplugged_during_a_read_is_not_ready_from_its_first_failed_pass)
{
    guest_vm vm({{}, false, images_.make("usb.img", 1440), {}});
    wait_for_disk(vm, "/dev/sda");
    start_on_a(vm, "-a /dev/sda");
    read_for(vm, 5);
    std::size_t unplugged = vm.output().size();
    vm.qmp("device_del", std::string("{\"id\": \"") + usb_device_id + "\"}");
    vm.sh("while [ -e /dev/sda ]; do usleep 20000; done");
    // Ten failed passes at least, however many still read before the first failed.
    ASSERT_TRUE(vm.wait_for([&](const std::string &o) {
        std::vector<std::string> after = outcomes(o, unplugged);
        auto first_failed = std::find_if(after.begin(), after.end(), [](const std::string &t) { return !t.empty(); });
        return after.end() - first_failed >= 10;
    })) << tail(vm.output());
    expect_reads_then_only(outcomes(vm.output(), unplugged), "Drive not ready", 10);
    stop_read(vm);
    quit(vm);
}

TEST_F(usb_vm, a_medium_error_is_a_data_error_and_a_passing_one_shows_once)
{
    std::string disk = partitioned();
    std::string rules = images_.path_ + "/rules.conf";
    // Sector 200 fails every read with the drive's medium error (03/11/00),
    // sector 100 the first read only.
    std::ofstream(rules) << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"200\"\n"
                            "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"100\"\nonce = \"on\"\n";
    guest_vm vm({{}, false, disk, rules});
    wait_for_disk(vm);
    start_on_a(vm, "-a /dev/sda");
    set_run(vm, 200, 1);
    read_for(vm, 10);
    stop_read(vm);
    EXPECT_EQ(distinct(outcomes(vm.output())), std::set<std::string>{"Data error"});
    std::size_t from = vm.output().size();
    set_run(vm, 100, 1);
    read_for(vm, 10);
    stop_read(vm);
    std::vector<std::string> second = outcomes(vm.output(), from);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "Data error");
    EXPECT_EQ(distinct(std::vector<std::string>(second.begin() + 1, second.end())), std::set<std::string>{""});
    quit(vm);
}

class usb_block_vm : public usb_vm, public testing::WithParamInterface<unsigned> {};

TEST_P(usb_block_vm, a_partition_gives_the_texts_of_its_whole_disk_for_the_same_sense)
{
    // The partition: 512-byte sectors 64 to 2111 of the disk, in any block size.
    unsigned block = GetParam(), per_block = block / 512;
    std::string disk = partitioned(64 / per_block, 2048 / per_block);
    // Sectors 264 and 364 of the disk (200 and 300 of the partition) fail
    // every read: the drive's medium error (03/11/00), and an I/O error
    // that QEMU's disk answers with 0B/00/06.
    std::string rules = images_.path_ + "/rules.conf";
    std::ofstream(rules) << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"264\"\n"
                            "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nsector = \"364\"\n";
    vm_media media{{}, false, disk, rules};
    media.usb_block_size = block;
    guest_vm vm(media);
    wait_for_disk(vm);
    ASSERT_EQ(vm.sh("cat /sys/block/sda/queue/logical_block_size /sys/block/sda/sda1/start"),
              std::to_string(block) + "\n64\n");
    start_on_a(vm, "-a /dev/sda -b /dev/sda1 --disk-types 1440,2890");
    vm.keys("1"); // a disk type of all 2880 sectors and some past them
    struct run {
        const char *letter;
        int first, count;
        const char *text;
    };
    for (const run &r : {run{"A", 264, 1, "Data error"}, run{"B", 200, 1, "Data error"},
                         run{"A", 364, 1, "General failure"}, run{"B", 300, 1, "General failure"},
                         run{"A", 7, 2, ""}, run{"B", 7, 2, ""},
                         run{"B", 2046, 2, ""}, run{"B", 2047, 2, "Sector not found"}, // never the disk's next sector
                         run{"A", 2879, 1, ""}, run{"A", 2880, 1, "Sector not found"}}) {
        vm.keys(r.letter);
        set_run(vm, r.first, r.count);
        std::size_t from = vm.output().size();
        read_for(vm, 3);
        stop_read(vm);
        EXPECT_EQ(distinct(outcomes(vm.output(), from)), std::set<std::string>{r.text})
            << r.letter << ": " << r.first << "+" << r.count << " on " << block << "-byte blocks";
    }
    quit(vm);
}

INSTANTIATE_TEST_SUITE_P(blocks, usb_block_vm, testing::Values(512u, 4096u),
                         [](const auto &row) { return std::to_string(row.param) + "_bytes"; });

// --- a failing block on a SCSI disk: where the sense names it, and where not ---

// The lines of `log` whose event is `event`.
std::string events(const std::string &log, const std::string &event)
{
    std::string lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (has(line, "\"event\":\"" + event + "\""))
            lines += line + "\n";
    return lines;
}

// The sectors the stop line of `log` lists, each with its failed passes.
std::map<long, long> listed_sectors(const std::string &log)
{
    std::map<long, long> listed;
    std::string stop = events(log, "stop");
    static const std::regex sector(R"(\{"sector":(\d+),"passes":\d+,"failed":(\d+),)");
    for (std::sregex_iterator m(stop.begin(), stop.end(), sector), end; m != end; ++m)
        listed[std::stol((*m)[1])] = std::stol((*m)[2]);
    return listed;
}

// The summary's map line of the run from `first`.
std::string map_line(long first, const std::string &marks) { return " " + std::to_string(first) + " " + marks + "\n"; }

// One unattended read of `passes` passes of `count` sectors from `first`
// on A:, logged; what it left.
struct logged_read {
    int status;
    std::string log, summary;
};

logged_read read_unattended(guest_vm &vm, const std::string &node, long first, int count, int passes,
                            const std::string &more)
{
    vm.sh("rm -f /tmp/read.jsonl");
    vm.start_cf("-a " + node + " --disk-types 1440,65535 --side 1 --read A:" + std::to_string(first) + "+" +
                std::to_string(count) + " --passes " + std::to_string(passes) +
                " --terminal vt52 --log /tmp/read.jsonl " + more);
    int status = vm.wait_cf();
    return {status, vm.sh("cat /tmp/read.jsonl"), vm.cf_stderr()};
}

// The commands the SCSI layer has sent the disk behind `node` so far.
long commands_sent(guest_vm &vm, const std::string &node)
{
    std::string count = vm.sh("cat /sys/block/" + node.substr(5) + "/device/iorequest_cnt");
    return std::strtol(count.c_str(), nullptr, 16);
}

// What each failing pass cost: the commands sent, by the block size, the
// sense format and --per-sector, kept with the test's result and printed.
void note_cost(const std::string &what, long commands, int passes)
{
    testing::Test::RecordProperty(what, std::to_string(commands / passes));
    std::printf("%s: %ld commands a failing pass\n", what.c_str(), commands / passes);
}

class scsi_debug_vm : public guest_test<testing::TestWithParam<unsigned>> {};

// The kernel's scsi_debug disk fails block 4660 with an unrecovered read
// error.  In fixed-format sense it names the block in INFORMATION (for a
// command from at most that block: its address is the larger of 4660 and
// the command's first); in descriptor format it names none.
TEST_P(scsi_debug_vm, a_named_block_is_the_first_failed_sector_and_fails_whole)
{
    unsigned block = GetParam(), per_block = block / 512;
    guest_vm vm({{}, false, {}, {}});
    if (vm.sh("[ -e /mods/on-demand/scsi_debug.ko ] && echo yes") != "yes\n")
        GTEST_SKIP() << "the guest's kernel has no scsi_debug module";
    long bad = 4660 * static_cast<long>(per_block), first = bad - 6;
    const int count = 20, passes = 3;
    std::string marks = std::string(6, '-') + std::string(per_block, 'X') + std::string(14 - per_block, '-');
    for (bool descriptor : {false, true}) {
        int status = -1;
        std::string said = vm.sh("insmod /mods/on-demand/scsi_debug.ko dev_size_mb=24 opts=2 medium_error_start=4660 "
                                 "medium_error_count=1 sector_size=" + std::to_string(block) +
                                 " dsense=" + (descriptor ? "1" : "0"), &status);
        ASSERT_EQ(status, 0) << said;
        std::string node = "/dev/" + vm.sh("while ! ls /sys/bus/pseudo/drivers/scsi_debug/adapter0/host*/target*/*/block "
                                           "2>/dev/null | grep -q sd; do usleep 20000; done; "
                                           "ls /sys/bus/pseudo/drivers/scsi_debug/adapter0/host*/target*/*/block | grep sd");
        node.erase(node.find_last_not_of('\n') + 1);
        ASSERT_EQ(vm.sh("cat /sys/block/" + node.substr(5) + "/queue/logical_block_size"), std::to_string(block) + "\n");
        std::string format = descriptor ? "descriptor sense" : "fixed sense";
        std::string named = descriptor ? "null" : std::to_string(bad);
        for (bool per_sector : {false, true}) {
            std::string what = format + (per_sector ? " --per-sector" : "") + " on " + std::to_string(block) + "-byte blocks";
            long before = commands_sent(vm, node);
            logged_read r = read_unattended(vm, node, first, count, passes, per_sector ? "--per-sector" : "");
            long sent = commands_sent(vm, node) - before;
            EXPECT_EQ(r.status, 1) << what << r.summary;
            std::string outcome = events(r.log, "outcome");
            EXPECT_TRUE(has(outcome, "\"text\":\"Data error\"")) << what << outcome;
            // Reading on finds the block where the sense names none.
            EXPECT_TRUE(has(outcome, "\"first_failed_sector\":" + (per_sector ? std::to_string(bad) : named) + ","))
                << what << outcome;
            note_cost(what, sent, passes);
            if (!per_sector) {
                EXPECT_EQ(sent, passes) << what; // one command a pass, failed or not
                continue;
            }
            std::map<long, long> expected;
            for (long s = bad; s < bad + static_cast<long>(per_block); ++s)
                expected[s] = passes;
            EXPECT_EQ(listed_sectors(r.log), expected) << what << events(r.log, "stop");
            EXPECT_TRUE(has(r.summary, map_line(first, marks))) << what << r.summary;
            // Named: the whole run, then the rest from the block after the
            // bad one; else the whole run, then each of its blocks.
            long blocks = (count + (first % per_block) + per_block - 1) / per_block;
            EXPECT_EQ(sent, passes * (descriptor ? 1 + blocks : 2)) << what;
        }
        ASSERT_EQ(vm.sh("rmmod scsi_debug", &status), "") << format;
        vm.sh("while [ -e " + node + " ]; do usleep 20000; done");
    }
}

INSTANTIATE_TEST_SUITE_P(blocks, scsi_debug_vm, testing::Values(512u, 4096u),
                         [](const auto &row) { return std::to_string(row.param) + "_bytes"; });

class usb_medium_vm : public usb_vm, public testing::WithParamInterface<unsigned> {};

// QEMU's USB disk fails sector 200 of its image with its medium error
// (03/11/00), naming no block: the failed pass tells no sector, and
// --per-sector finds it, reading the run on one device block a command.
TEST_P(usb_medium_vm, per_sector_finds_the_block_the_sense_does_not_name)
{
    unsigned block = GetParam(), per_block = block / 512;
    std::string rules = images_.path_ + "/rules.conf";
    std::ofstream(rules) << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"200\"\n";
    vm_media media{{}, false, images_.make("usb.img", 1440), rules};
    media.usb_block_size = block;
    guest_vm vm(media);
    wait_for_disk(vm, "/dev/sda");
    const long first = 196;
    const int count = 20, passes = 3;
    std::string marks = std::string(4, '-') + std::string(per_block, 'X') + std::string(16 - per_block, '-');
    for (bool per_sector : {false, true}) {
        std::string what = std::string("QEMU's sense") + (per_sector ? " --per-sector" : "") + " on " +
                           std::to_string(block) + "-byte blocks";
        // The READs of the run's blocks: the kernel reads the disk's first
        // blocks again for its partitions at an open.
        auto of_the_run = [&] {
            std::vector<long> reads = vm.usb_reads();
            return std::count_if(reads.begin(), reads.end(), [&](long b) {
                return b >= first / per_block && b <= (first + count - 1) / per_block;
            });
        };
        long before = of_the_run();
        logged_read r = read_unattended(vm, "/dev/sda", first, count, passes, per_sector ? "--per-sector" : "");
        long sent = of_the_run() - before;
        EXPECT_EQ(r.status, 1) << what << r.summary;
        std::string outcome = events(r.log, "outcome");
        EXPECT_TRUE(has(outcome, "\"text\":\"Data error\"")) << what << outcome;
        // The sense names no block; reading on finds it.
        EXPECT_TRUE(has(outcome, std::string("\"first_failed_sector\":") + (per_sector ? "200," : "null,")))
            << what << outcome;
        note_cost(what, sent, passes);
        if (!per_sector) {
            EXPECT_EQ(sent, passes) << what;
            continue;
        }
        std::map<long, long> expected;
        for (long s = 200; s < 200 + static_cast<long>(per_block); ++s)
            expected[s] = passes;
        EXPECT_EQ(listed_sectors(r.log), expected) << what << events(r.log, "stop");
        EXPECT_TRUE(has(r.summary, map_line(first, marks))) << what << r.summary;
        long blocks = (count + (first % per_block) + per_block - 1) / per_block;
        EXPECT_EQ(sent, passes * (1 + blocks)) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(blocks, usb_medium_vm, testing::Values(512u, 4096u),
                         [](const auto &row) { return std::to_string(row.param) + "_bytes"; });

} // namespace
