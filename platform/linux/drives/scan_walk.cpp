/*
 * Gives the sectors of a run their verdicts with few reads: one read of the whole run, and only
 * after a medium failure a walk over smaller groups. The walk keeps its groups on a fixed stack
 * instead of recursing; each one taken off is read, then either judged whole or narrowed by what
 * its failure tells, with the unknown remainder pushed back. Any end other than `judged` stops it
 * at once, leaving verdicts already written in place and the rest untouched.
 */
#include "drives/scan_walk.h"

#include "platform/shared/dos_codes.h"

namespace linux_layer {

namespace {

using dos::sector_bytes;

// A group of the run (indexes into it, `to` excluded) still to be judged:
// unread, or known to have failed with `failure`.
struct pending {
    std::uint64_t from, to;
    bool known_failed;
    group_read failure;
};

// Halving a run of at most 2^32 sectors never goes deeper than 33 levels,
// and each level leaves at most one group waiting beside the one being read.
constexpr int most_pending = 80;

class walk {
public:
    // A unit of 0 counts as 1, because the unit is a divisor throughout. The reader is kept by
    // reference and must outlive the walk.
    walk(const group_reader &by, std::uint64_t run_first, std::uint32_t run_unit, char *run_buffer,
         scan_verdicts verdicts)
        : reader(by), first(run_first), unit(run_unit ? run_unit : 1), buffer(run_buffer), into(verdicts)
    {
    }

    // Does not check the depth; the bound reasoned out at most_pending keeps it inside the array.
    void push(const pending &p) { stack[depth++] = p; }

    std::uint64_t unit_start(std::uint64_t index) const { return (first + index) / unit * unit - first; }

    // `to` is excluded, so the last sector is to - 1 and the group must not be empty.
    bool within_one_unit(const pending &p) const
    {
        return (first + p.from) / unit == (first + p.to - 1) / unit;
    }

    // Where a failed group is split: the unit boundary nearest its middle, inside it.
    std::uint64_t middle(const pending &p) const
    {
        // The middle is rounded down to a unit boundary, and moved up one unit if that falls at or
        // before the group's start. With first 0 and unit 8, group 0 to 24 splits at 8 (12 rounded
        // down); group 1 to 10 has its middle at 5, rounds to 0 and moves up to 8. A group
        // spanning more than one unit thus always gets two non-empty parts, without which the walk
        // would not end.
        std::uint64_t half = p.from + (p.to - p.from) / 2;
        std::uint64_t boundary = first + half;
        boundary -= boundary % unit;
        if (boundary <= first + p.from)
            boundary += unit;
        return boundary - first;
    }

    // Each group lands at its own place in the run's buffer, so data from earlier reads of other
    // groups stays intact.
    group_read read(const pending &p) const
    {
        return reader.read(reader.context, first + p.from, static_cast<std::uint32_t>(p.to - p.from),
                           buffer + p.from * sector_bytes);
    }

    // A group whose read failed medium-wise: what it names is judged, and
    // what it leaves unknown goes back on the stack.
    void judge_failure(const pending &p)
    {
        const group_read &f = p.failure;
        std::uint64_t read_to = p.from + f.read_before;
        if (read_to > p.to)
            read_to = p.to;
        // With first 0, unit 8, group 0 to 64 and read_before 20, sectors 0 to 15 are read, 16 to
        // 23 fail as one unit, though 16 to 19 came before the failure, and 24 to 63 go back as
        // one unread group.
        if (f.failing_named && read_to < p.to) {
            std::uint64_t unit_from = unit_start(read_to);
            if (unit_from < p.from)
                unit_from = p.from;
            std::uint64_t unit_to = unit_start(read_to) + unit;
            if (unit_to > p.to)
                unit_to = p.to;
            judge_read(into, p.from, unit_from, verdict_of_read(f.tries, static_cast<std::uint32_t>(unit_from - p.from)));
            judge_failed(into, unit_from, unit_to, f.code);
            if (unit_to < p.to)
                push({unit_to, p.to, false, {}});
            return;
        }
        judge_read(into, p.from, read_to, verdict_of_read(f.tries, static_cast<std::uint32_t>(read_to - p.from)));
        pending rest{read_to, p.to, true, f};
        rest.failure.read_before = 0;
        // A failure that came after all the group's sectors leaves nothing to split, and the unit
        // test below needs a non-empty group.
        if (rest.from >= rest.to)
            return;
        // A single unit cannot be read in smaller parts, so halving stops here.
        if (within_one_unit(rest)) {
            judge_failed(into, rest.from, rest.to, f.code);
            return;
        }
        std::uint64_t split = middle(rest);
        // The upper half is pushed first so that the lower one is popped first and the reads go up
        // the medium.
        push({split, rest.to, false, {}});
        push({rest.from, split, false, {}});
    }

    scan_read_result run(const pending &start)
    {
        return go(start);
    }

private:
    const group_reader &reader;
    std::uint64_t first;
    std::uint32_t unit;
    char *buffer;
    scan_verdicts into;
    pending stack[most_pending];
    int depth = 0;

    scan_read_result go(const pending &start)
    {
        push(start);
        while (depth > 0) {
            // A copy, not a reference: judge_failure pushes into the slot just freed.
            pending p = stack[--depth];
            // The starting group arrives with its failure, so the caller's whole read is not
            // repeated.
            if (!p.known_failed) {
                group_read r = read(p);
                if (r.end != scan_read_end::judged)
                    return {r.end, r.own_errno};
                if (!r.failed) {
                    judge_read(into, p.from, p.to, verdict_of_read(r.tries, static_cast<std::uint32_t>(p.to - p.from)));
                    continue;
                }
                p.known_failed = true;
                p.failure = r;
            }
            judge_failure(p);
        }
        return {};
    }
};

} // namespace

// Leaves the codes as they are, since a code has meaning only for a failed sector.
void judge_read(scan_verdicts into, std::uint64_t from, std::uint64_t to, sector_verdict how)
{
    for (std::uint64_t i = from; i < to; ++i)
        into.verdict[i] = how;
}

void judge_failed(scan_verdicts into, std::uint64_t from, std::uint64_t to, std::uint16_t code)
{
    for (std::uint64_t i = from; i < to; ++i) {
        into.verdict[i] = sector_verdict::failed;
        into.code[i] = code;
    }
}

// `failed` must come from a read of this same run, as its read_before is counted from `first`.
scan_read_result read_on_in_halves(const group_reader &reader, std::uint64_t first, std::uint32_t count,
                                   std::uint32_t unit, const group_read &failed, char *buffer, scan_verdicts into)
{
    if (count == 0)
        return {};
    walk w(reader, first, unit, buffer, into);
    return w.run({0, count, true, failed});
}

scan_read_result judge_run(const group_reader &reader, std::uint64_t first, std::uint32_t count, std::uint32_t unit,
                           char *buffer, scan_verdicts into)
{
    if (count == 0)
        return {};
    group_read whole = reader.read(reader.context, first, count, buffer);
    if (whole.end != scan_read_end::judged)
        return {whole.end, whole.own_errno};
    if (!whole.failed) {
        judge_read(into, 0, count, verdict_of_read(whole.tries, count));
        return {};
    }
    return read_on_in_halves(reader, first, count, unit, whole, buffer, into);
}

} // namespace linux_layer
