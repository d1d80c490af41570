/*
 * Reads the planned range over and over, one read per turn of a single loop, until the passes are
 * done or something stops it. Each turn checks the passes, the keyboard and the time limit, saves
 * the map when due, reads, and lets what_follows choose the next step. Only a judged read is
 * counted and moves the position, with the ending signals held. The map inside the state is the
 * shared record: the loop advances it, the log and the map file are written from it, and
 * scan_display turns it into what the screen shows.
 */
#include "scan/scan_loop.h"

#include "clock/clocks.h"
#include "drives/scan_read.h"
#include "reports/run_log.h"
#include "reports/status_line.h"
#include "scan/read_room.h"
#include "scan/scan_log.h"
#include "scan/scan_screen.h"
#include "terminal/keyboard.h"
#include "terminal/screen_output.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace linux_layer {

using namespace std::chrono_literals;

namespace {

// At least 1 MiB a read where the medium has no tracks.
constexpr std::uint32_t chunk_sectors = (1u << 20) / dos::sector_bytes;

sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&set, sig);
    return set;
}

// The cast holds only because show() sets the view's state to a scan_state together with this
// function.
cell_mark worst_of(const void *state, std::uint64_t from, std::uint64_t n)
{
    return static_cast<const scan_state *>(state)->worst(from, n);
}

// What the screen shows of the scan now.
class scan_display {
public:
    // Keeps references to the plan and the state, so both must outlive the display.
    scan_display(const scan_plan &plan, const scan_state &state, monotonic_time start)
        : plan_(plan), state_(state), start_(start)
    {
    }

    void show(monotonic_time now, bool not_ready, std::uint64_t sectors_read, bool forced)
    {
        // Stored even when the draw is skipped, because run_scan_loop takes the total for its last
        // draw from here.
        sectors_read_ = sectors_read;
        if (!forced && now - shown_ < show_every)
            return;
        shown_ = now;
        const scan_map &map = state_.map();
        scan_view view;
        view.first = map.first;
        view.count = map.count;
        view.shape = plan_.medium.shape;
        view.worst = worst_of;
        view.state = &state_;
        view.position = map.next;
        view.pass = map.pass;
        // 0 stands for a scan without a limit, and status_text then leaves out the " of" part.
        view.passes = map.passes.value_or(0);
        // Once the last pass is done the map points at the pass after it, which will not be read.
        if (view.passes > 0 && map.done >= view.passes) {
            // With 3 passes asked for and done, the map stands at pass 4 and its first sector; the
            // view says pass 3 at the last sector.
            view.pass = view.passes;
            view.position = map.first + map.count - 1;
        }
        auto elapsed = now - start_;
        view.elapsed = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
        if (plan_.duration.count() > 0)
            view.time_left_of_limit =
                std::chrono::duration_cast<std::chrono::seconds>(std::max(plan_.duration - elapsed, 0ns));
        double seconds = std::chrono::duration<double>(elapsed).count();
        // Both figures are of this run alone, so passes done before a resume do not raise the
        // rate. No time elapsed gives 0, not a division by zero.
        view.sectors_per_second = seconds > 0 ? static_cast<double>(sectors_read) / seconds : 0;
        if (map.passes && view.sectors_per_second > 0) {
            // Passes not done, less what the current one has read: 3 passes of 1000 sectors with 1
            // done and 250 read leave 2 * 1000 - 250 = 1750, at 500 sectors/s 3 whole seconds. The
            // min keeps the unsigned difference from wrapping.
            std::uint64_t left = (*map.passes - std::min(*map.passes, map.done)) * map.count - (map.next - map.first);
            view.estimated_left = std::chrono::seconds(
                static_cast<long long>(static_cast<double>(left) / view.sectors_per_second));
        }
        // The worst track is that of the worst failing run: failed on every pass, then most failed reads.
        const scan_extent *worst = nullptr;
        for (const scan_extent &e : map.extents) {
            if (e.failed > 0)
                view.failed_sectors += e.count;
            else if (e.soft > 0)
                view.soft_sectors += e.count;
            // A run never read well beats one that was, whatever their counts: 3 failures with no
            // good read rank above 9 failures with one. Within a kind more failures win, and a tie
            // keeps the earlier run.
            if (e.failed > 0 && (!worst || (e.read == 0 && worst->read > 0) ||
                                 ((e.read == 0) == (worst->read == 0) && e.failed > worst->failed)))
                worst = &e;
        }
        // place_of is given 32 bits; without this test a higher sector would wrap and name a wrong
        // track.
        if (worst && worst->first <= UINT32_MAX)
            if (std::optional<place> at = place_of(plan_.medium.shape, static_cast<std::uint32_t>(worst->first)))
                view.worst_track = at;
        view.not_ready = not_ready;
        show_scan(view);
        show_scan_status(status_text(view), forced, now);
        // What changed goes out as far as the terminal takes it now, never waiting.
        show_screen();
    }

    // The scan's counts for --status-line and --title.
    const char *status_text(const scan_view &view)
    {
        // One buffer serves every call, so the returned text lasts only until the next one.
        report_text text(status_, sizeof status_);
        text.add(letter_).add(": pass ").grouped(view.pass);
        if (view.passes)
            text.add(" of ").grouped(view.passes);
        text.add("  sector ").number(view.position);
        text.add("  failed ").grouped(view.failed_sectors).add("  soft ").grouped(view.soft_sectors);
        text.add("  ").grouped(static_cast<std::uint64_t>(view.sectors_per_second)).add(" sectors/s");
        if (view.not_ready)
            text.add("  Drive not ready");
        text.add('\0');
        return status_;
    }

    const char *last_status() const { return status_; }
    std::uint64_t sectors_read() const { return sectors_read_; }

private:
    const scan_plan &plan_;
    const scan_state &state_;
    monotonic_time start_;
    monotonic_time shown_{};
    char letter_ = static_cast<char>('A' + plan_.drive_index);
    char status_[256] = {};
    std::uint64_t sectors_read_ = 0;
};

} // namespace

after_read what_follows(const scan_read_result &result, bool &change_forgiven, scan_outcome &outcome)
{
    switch (result.end) {
    case scan_read_end::judged:
        return after_read::count;
    case scan_read_end::not_ready:
        return after_read::wait_for_drive;
    case scan_read_end::medium_changed:
        // Both tests are needed: a change after a counted read stops the scan, and so does a
        // second change before any. any_read is of this run, so a resumed scan gets its one pardon
        // too.
        if (!outcome.any_read && !change_forgiven) {
            change_forgiven = true;
            return after_read::again;
        }
        outcome.stop = scan_stop::medium_changed;
        return after_read::stop;
    case scan_read_end::own_failure:
        outcome.stop = scan_stop::own_failure;
        outcome.own_errno = result.own_errno;
        return after_read::stop;
    }
    return after_read::stop;
}

// The nanosecond field must stay below a second, hence the split: 2.5 s becomes 2 and 500000000.
// nanosleep writes the rest back into `left`, so an interrupted sleep goes on where it broke off.
void pause_for(std::chrono::nanoseconds length)
{
    auto s = std::chrono::duration_cast<std::chrono::seconds>(length);
    timespec left{static_cast<time_t>(s.count()), static_cast<long>((length - s).count())};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ending_signals_held::ending_signals_held(bool needed) : held_(needed)
{
    sigset_t set = ending_set();
    if (held_)
        sigprocmask(SIG_BLOCK, &set, &before_);
}

// Puts back the earlier mask instead of unblocking the set, so a hold inside another does not
// release the outer one. A signal that came meanwhile is delivered here.
ending_signals_held::~ending_signals_held()
{
    if (held_)
        sigprocmask(SIG_SETMASK, &before_, nullptr);
}

// The floor of 1 keeps scan_read_length from dividing by zero.
std::uint32_t longest_scan_read(const scan_medium &medium)
{
    return medium.shape.known() ? std::max(medium.shape.sectors, 1u) : chunk_sectors;
}

// Needs `next` below `end`. With 18 sectors a track, next 20 and end 30, the boundary is (20 / 18
// + 1) * 18 = 36, cut to 30: 10 sectors. Boundaries count from sector 0, not from the start of the
// range.
std::uint32_t scan_read_length(const scan_medium &medium, std::uint64_t next, std::uint64_t end)
{
    std::uint64_t unit = longest_scan_read(medium);
    // Chunks end on multiples of their length, so that after a first short
    // one every read is aligned to any block size up to 1 MiB.
    std::uint64_t to = (next / unit + 1) * unit;
    return static_cast<std::uint32_t>(std::min(to, end) - next);
}

namespace {

scan_outcome scan_until_stopped(const scan_plan &plan, scan_state &state, scan_display &display);

} // namespace

scan_outcome run_scan_loop(const scan_plan &plan, scan_state &state)
{
    scan_display display(plan, state, monotonic_clock::now());
    scan_outcome outcome = scan_until_stopped(plan, state, display);
    // Forced, so the final state shows even if the last draw was skipped as too soon.
    display.show(monotonic_clock::now(), false, display.sectors_read(), true);
    end_scan_status(display.last_status());
    show_screen();
    return outcome;
}

namespace {

scan_outcome scan_until_stopped(const scan_plan &plan, scan_state &state, scan_display &display)
{
    scan_outcome outcome;
    scan_map &map = state.map();
    const std::uint64_t end = map.first + map.count;
    const std::uint32_t longest = longest_scan_read(plan.medium);
    // Everything a read needs, allocated once before the first.
    const read_room room(longest);
    if (!room.made())
        return {scan_stop::own_failure, false, ENOMEM};
    const scan_verdicts into = room.verdicts();

    const monotonic_time start = monotonic_clock::now();
    monotonic_time last_save = start;
    std::uint64_t sectors_read = 0;
    bool not_ready = false;
    bool failed_before = false;
    // Only a map or a log is written from the state on the way out.
    const bool hold_signals = plan.map || logging();
    // A change the drive saw before the scan's first read is not one of the scan's medium.
    bool change_forgiven = false;
    // A wait or a repeat comes back to the top, so each turn passes the stop checks before it
    // reads.
    for (;;) {
        if (map.passes && map.done >= *map.passes)
            return outcome;
        if (key_ready()) {
            // Takes the key out of the input, so that it is not left for a later reader.
            next_key();
            outcome.stop = scan_stop::key;
            return outcome;
        }
        monotonic_time now = monotonic_clock::now();
        if (plan.duration.count() > 0 && now - start >= plan.duration) {
            outcome.stop = scan_stop::time_limit;
            return outcome;
        }
        if (plan.map && now - last_save >= save_every) {
            ending_signals_held held;
            plan.map->save(map);
            last_save = now;
        }
        std::uint32_t n = scan_read_length(plan.medium, map.next, end);
        // Passes count from 1 in the map and from 0 here. The signals are not held by this loop
        // during the read: the map has not changed yet, so a save then just leaves this read out.
        scan_read_result result = scan_read(plan.drive_index, map.next, n, map.pass - 1, room.buffer(), into);
        after_read next = what_follows(result, change_forgiven, outcome);
        if (next == after_read::wait_for_drive) {
            // The limits still apply meanwhile, and a key still stops it.
            not_ready = true;
            // Forced, so that the notice appears at once. The position stays, and the same sectors
            // are read after the pause.
            display.show(monotonic_clock::now(), true, sectors_read, true);
            pause_for(not_ready_wait);
            continue;
        }
        if (next == after_read::again)
            continue;
        if (next == after_read::stop)
            return outcome;
        bool pass_done = false;
        {
            // Counting and moving the position must not be split. A map saved between them would
            // hold these verdicts with the old position, and a resumed scan would count the
            // sectors twice.
            ending_signals_held held(hold_signals);
            // The identity's hash of sector 0 comes from the first read of track 0.
            if (map.next == 0 && map.done == 0 && into.verdict[0] != sector_verdict::failed)
                map.medium.sector0 = sector0_hash(room.buffer(), dos::sector_bytes);
            count_read(state, map.next, n, into);
            // Kept for the log line, since the position moves on and may return to the start of
            // the range.
            std::uint64_t read_first = map.next;
            map.next += n;
            if (map.next == end) {
                // With 2880 sectors from 0 and 18 a read, the read at 2862 brings the position to
                // 2880: one more pass done, the next pass current, the position back at 0.
                ++map.done;
                ++map.pass;
                map.next = map.first;
                pass_done = true;
            }
            scan_log_read(map, read_first, n, into, monotonic_clock::now());
            if (pass_done)
                scan_log_pass(map, map.done);
            if (pass_done && plan.map) {
                plan.map->save(map);
                last_save = monotonic_clock::now();
            }
        }
        outcome.any_read = true;
        sectors_read += n;
        monotonic_time now_read = monotonic_clock::now();
        bool failed = std::any_of(into.verdict, into.verdict + n,
                                  [](sector_verdict v) { return v == sector_verdict::failed; });
        ring_for_scan_read(failed, failed != failed_before, now_read);
        failed_before = failed;
        // Forced after a wait too, so that "Drive not ready" goes away with the first good answer;
        // the flag is cleared only afterwards.
        display.show(now_read, false, sectors_read, pass_done || not_ready);
        not_ready = false;
    }
}

} // namespace

} // namespace linux_layer
