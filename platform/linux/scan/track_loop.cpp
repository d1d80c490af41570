/*
 * Reads the listed tracks in turn, round after round, until the passes are done, the time is up, a
 * key comes or a read ends the run. Each turn looks for a reason to stop, reads one track and lets
 * what_follows decide whether the result counts. A counted read goes both into the rows shown on
 * the screen and into the scan's state, and map.next moves on to the next track, so that a saved
 * map can be resumed within a round. track_display paints from the same rows and map.
 */
#include "scan/track_loop.h"

#include "clock/clocks.h"
#include "drives/scan_read.h"
#include "reports/run_log.h"
#include "reports/status_line.h"
#include "scan/read_room.h"
#include "scan/scan_log.h"
#include "scan/scan_screen.h"
#include "scan/track_order.h"
#include "scan/track_picture.h"
#include "scan/track_rows.h"
#include "terminal/keyboard.h"
#include "terminal/screen_output.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace linux_layer {

using namespace std::chrono_literals;

namespace {

// Keeps references to the plan, the map and the rows, so each show() sees what the loop has just
// counted; all three must outlive it.
class track_display {
public:
    track_display(const scan_plan &plan, const scan_map &map, const track_rows &rows, std::string list,
                  monotonic_time start)
        : plan_(plan), map_(map), rows_(rows), list_(std::move(list)), start_(start)
    {
    }

    // At most ten times a second, unless `forced`: a row's first read, the
    // drive not ready, the end.
    void show(std::size_t current, bool not_ready, monotonic_time now, bool forced)
    {
        if (!forced && now - shown_ < show_every)
            return;
        shown_ = now;
        track_view view;
        view.rows = &rows_;
        view.current = current;
        view.letter = static_cast<char>('A' + plan_.drive_index);
        view.list = list_.c_str();
        // 0 tells the view that there is no pass limit. After round 3 of 3 map_.pass is already 4,
        // which is why the pass shown is capped.
        view.passes = map_.passes.value_or(0);
        // Once every round is done, the last one stays shown.
        view.pass = view.passes && map_.pass > view.passes ? view.passes : map_.pass;
        auto elapsed = now - start_;
        view.elapsed = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
        // --for decides when given, held at zero because the last read can run past it. Otherwise
        // the mean round so far is multiplied by the rounds left: 2 rounds in 60 seconds with 5 of
        // 8 done give 30 * 3 = 90 seconds. The mean uses this run's rounds, not map_.done, because
        // `elapsed` leaves out earlier runs.
        if (plan_.duration.count() > 0)
            view.time_left = std::chrono::duration_cast<std::chrono::seconds>(std::max(plan_.duration - elapsed, 0ns));
        else if (map_.passes && rounds_ > 0)
            view.time_left = std::chrono::duration_cast<std::chrono::seconds>(
                elapsed / rounds_ * static_cast<long>(*map_.passes - std::min(*map_.passes, map_.done)));
        view.not_ready = not_ready;
        show_tracks(view);
        report_text text(status_, sizeof status_);
        text.add(view.letter).add(": pass ").number(view.pass);
        if (view.passes)
            text.add(" of ").number(view.passes);
        const track_row &row = rows_.rows()[current];
        if (row.reads)
            text.add("  C").number(row.track.cylinder).add(" H").number(row.track.head).add(' ')
                .number(row.found).add('/').number(row.track.count);
        if (not_ready)
            text.add("  Drive not ready");
        text.add('\0');
        show_scan_status(status_, forced, now);
        show_screen();
    }

    void round_done() { ++rounds_; }
    const char *last_status() const { return status_; }

private:
    const scan_plan &plan_;
    const scan_map &map_;
    const track_rows &rows_;
    std::string list_;
    monotonic_time start_;
    monotonic_time shown_{};
    long rounds_ = 0; // rounds this run read whole
    // A member because last_status() hands the line out after show() has returned.
    char status_[256] = {};
};

// A list too long for the buffer is cut and ends in "...", without its head. A head below 0 means
// that none was given.
std::string list_text(const track_list &list)
{
    char buffer[512];
    report_text text(buffer, sizeof buffer);
    format_cylinders(list, text);
    if (text.overflowed())
        return std::string(text.data(), text.size()) + "...";
    std::string given(text.data(), text.size());
    return list.head < 0 ? given : given + " --head " + std::to_string(list.head);
}

} // namespace

scan_outcome run_track_loop(const scan_plan &plan, const track_list &list, scan_state &state)
{
    scan_outcome outcome;
    scan_map &map = state.map();
    const geometry &shape = plan.medium.shape;
    const std::vector<listed_track> tracks = listed_tracks(list, shape);
    const std::optional<listed_track> neighbour = neighbour_track(list, shape);
    track_rows rows(tracks);
    // A resumed round goes on with the track it stopped before.
    std::size_t at = 0;
    // Where no track starts at map.next, `at` stays 0 and the round starts with the first track.
    // The list must give at least one track, as tracks[at] is read right after.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].first == map.next)
            at = i;
    map.next = tracks[at].first;

    // One buffer serves every read here, so it is sized for the longest track, the neighbour
    // included.
    std::uint32_t longest = 1;
    for (const listed_track &t : tracks)
        longest = std::max(longest, t.count);
    if (neighbour)
        longest = std::max(longest, neighbour->count);
    const read_room room(longest);
    if (!room.made())
        return {scan_stop::own_failure, false, ENOMEM};
    const scan_verdicts into = room.verdicts();

    const monotonic_time start = monotonic_clock::now();
    track_display display(plan, map, rows, list_text(list), start);
    monotonic_time last_save = start;
    const bool hold_signals = plan.map || logging();
    bool change_forgiven = false;
    bool away = false; // the head was moved to the neighbour since the last counted read
    for (;;) {
        // Tested before reading, so a resumed map whose passes are all done reads nothing more.
        if (map.passes && map.done >= *map.passes)
            break;
        if (key_ready()) {
            next_key();
            outcome.stop = scan_stop::key;
            break;
        }
        monotonic_time now = monotonic_clock::now();
        if (plan.duration.count() > 0 && now - start >= plan.duration) {
            outcome.stop = scan_stop::time_limit;
            break;
        }
        if (plan.map && now - last_save >= save_every) {
            ending_signals_held held;
            plan.map->save(map);
            last_save = now;
        }
        // One cylinder alone: the head goes to its neighbour and back between two reads.
        if (neighbour && outcome.any_read && !away) {
            // The verdicts of this read are not counted; the track's own read reuses the same
            // buffer and `into`. `away` stays set until a read counts, so a retry does not move
            // the head again.
            scan_read_result moved =
                scan_read(plan.drive_index, neighbour->first, neighbour->count, map.pass - 1, room.buffer(), into);
            away = moved.end == scan_read_end::judged;
        }
        const listed_track &track = tracks[at];
        scan_read_result result = scan_read(plan.drive_index, track.first, track.count, map.pass - 1, room.buffer(), into);
        after_read next = what_follows(result, change_forgiven, outcome);
        // Nothing is counted and `at` stays, so the same track is tried again. Going round by the
        // top lets a key or the time limit end the wait.
        if (next == after_read::wait_for_drive) {
            display.show(at, true, monotonic_clock::now(), true);
            pause_for(not_ready_wait);
            continue;
        }
        if (next == after_read::again)
            continue;
        if (next == after_read::stop)
            break;
        away = false;
        // Must come before `at` moves on below; `row` keeps hold of the track just read.
        bool changed = rows.record(at, into);
        const track_row &row = rows.rows()[at];
        bool round_done = false;
        {
            // The counts, the pass, map.next and the log lines change as one step, with ending
            // signals held while a map or a log is kept.
            ending_signals_held held(hold_signals);
            // Sector 0 is hashed only in the first round and only if it was read; the buffer still
            // holds it, as no other read has come between.
            if (track.first == 0 && map.done == 0 && into.verdict[0] != sector_verdict::failed)
                map.medium.sector0 = sector0_hash(room.buffer(), dos::sector_bytes);
            count_read(state, track.first, track.count, into);
            // With 3 tracks, the read at index 2 brings `at` back to 0 and takes `done` from 0 to
            // 1 and `pass` from 1 to 2.
            if (++at == tracks.size()) {
                at = 0;
                ++map.done;
                ++map.pass;
                round_done = true;
            }
            map.next = tracks[at].first;
            scan_log_track(map, track.cylinder, track.head, track.first, track.count, shape.first_sector, row.found,
                           into);
            // `pass` already names the coming round, so the finished one is named by `done`.
            if (round_done)
                scan_log_pass(map, map.done);
            if (round_done && plan.map) {
                plan.map->save(map);
                last_save = monotonic_clock::now();
            }
        }
        outcome.any_read = true;
        // Told before show(), so that the time left takes in the round just finished.
        if (round_done)
            display.round_done();
        monotonic_time now_read = monotonic_clock::now();
        ring_for_scan_read(row.found < track.count, changed, now_read);
        // `at` is already the next track, so the index of the one just read is worked out from
        // `row`.
        display.show(&row - rows.rows().data(), false, now_read, row.reads == 1);
    }
    // Forced, so that the final figures are shown even if the last painting was under a tenth of a
    // second ago.
    display.show(at, false, monotonic_clock::now(), true);
    end_scan_status(display.last_status());
    show_screen();
    return outcome;
}

} // namespace linux_layer
