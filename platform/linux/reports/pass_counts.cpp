/*
 * Folds each finished pass into the running totals of a read and judges it against what came
 * before. count_pass compares the pass with the last_ fields before it overwrites them, and with
 * the median of the device's times before it adds the new one, so both orders matter. The median
 * comes from a histogram with a cursor that moves after each added time, so no list of times is
 * kept or sorted.
 */
#include "reports/pass_counts.h"

namespace linux_layer {

monotonic_time (*pass_clock)() = monotonic_clock::now;

int running_median::bucket_of(long long us)
{
    // Zero and negative times share bucket 0; __builtin_clzll is undefined for 0.
    if (us < 1)
        return 0;
    // The position of the highest bit gives the doubling, the next four bits the step within it.
    auto value = static_cast<unsigned long long>(us);
    // For 1000 us the highest bit is 9 and the step (1000 >> 5) & 15 = 15, so the bucket is 9 * 16
    // + 15 = 159.
    int high = 63 - __builtin_clzll(value);
    unsigned long long step = high >= 4 ? (value >> (high - 4)) & 15 : (value << (4 - high)) & 15;
    int bucket = high * sub_buckets + static_cast<int>(step);
    // Times of 2^40 us and more all land in the last bucket, which keeps the index inside count_.
    return bucket < buckets ? bucket : buckets - 1;
}

long long running_median::lower_bound_of(int bucket)
{
    int high = bucket / sub_buckets;
    long long step = bucket % sub_buckets;
    // Adding 16 puts back the highest bit that bucket_of masked off: bucket 159 gives 31 << 5 =
    // 992, and bucket 160 gives 1024.
    return high >= 4 ? (16 + step) << (high - 4) : (16 + step) >> (4 - high);
}

void running_median::add(long long us)
{
    int bucket = bucket_of(us);
    ++count_[bucket];
    ++total_;
    // The first time puts the cursor straight on its bucket. From here on up_to_at_ must equal the
    // sum of count_[0] to count_[at_].
    if (total_ == 1) {
        at_ = bucket;
        up_to_at_ = 1;
        return;
    }
    if (bucket <= at_)
        ++up_to_at_;
    // The median bucket is the lowest whose times up to it reach half of all.
    std::uint64_t half = (total_ + 1) / 2;
    // Moves down while the buckets below still hold half. With one time each in buckets 100 and
    // 159, half is 1, so the cursor rests on 100: the lower of two middle times wins.
    while (at_ > 0 && up_to_at_ - count_[at_] >= half) {
        up_to_at_ -= count_[at_];
        --at_;
    }
    // Cannot run off the end, as the buckets together hold total_, which is never less than half.
    while (up_to_at_ < half) {
        ++at_;
        up_to_at_ += count_[at_];
    }
}

long long running_median::median() const
{
    if (total_ == 0)
        return -1;
    // at_ + 1 may be one past the last bucket, which is fine here because the bound is computed
    // and no count is read.
    return (lower_bound_of(at_) + lower_bound_of(at_ + 1)) / 2; // the middle of its bucket
}

void running_median::clear() { *this = running_median{}; }

pass_verdict count_pass(read_counts &c, running_median &median, const pass_facts &facts)
{
    pass_verdict verdict{pass_kind::good, false, false};
    if (facts.pass.outcome.failed)
        verdict.kind = pass_kind::failed;
    else if (facts.pass.tries > 1)
        verdict.kind = pass_kind::soft;
    std::uint8_t code = dos::error_code(facts.pass.outcome.code);

    // The first pass has no predecessor, so it counts as a change and fixes the start that later
    // spans are measured from.
    if (c.passes == 0) {
        c.start = facts.start;
        c.stopped_at_start = facts.stopped_at_start;
        verdict.changed = true;
    } else {
        // Two failures in a row are the same outcome only if code, errno and first failing sector
        // all agree.
        verdict.changed = verdict.kind != c.last_kind ||
                          (verdict.kind == pass_kind::failed &&
                           (code != c.last_code || facts.pass.own_errno != c.last_own_errno ||
                            facts.pass.first_failed_sector != c.last_failed_sector));
    }
    c.end = facts.end;
    // Both are running totals, so the difference covers the whole read and is set afresh, not
    // summed.
    c.stopped = facts.stopped_at_end - c.stopped_at_start;
    ++c.passes;
    if (verdict.changed)
        ++c.changes;
    c.last_kind = verdict.kind;
    c.last_code = verdict.kind == pass_kind::failed ? code : 0;
    c.last_own_errno = verdict.kind == pass_kind::failed ? facts.pass.own_errno : 0;
    c.last_failed_sector = verdict.kind == pass_kind::failed ? facts.pass.first_failed_sector : -1;

    std::chrono::nanoseconds took = facts.took();
    c.total_pass_time += took;
    if (took > c.longest_pass)
        c.longest_pass = took;

    if (facts.pass.tries >= 1) {
        c.tries_known = true;
        if (facts.pass.tries > c.most_tries)
            c.most_tries = facts.pass.tries;
    }
    if (verdict.kind == pass_kind::failed) {
        ++c.failed;
        // A failure goes either to own_failed or to by_code, so the two together add up to failed.
        // An errno without an index is counted by its code.
        if (int own = own_errno_index(facts.pass.own_errno); own >= 0) {
            ++c.own_failed[own]; // cf's, not the disk's: no DOS error of the disk
            c.own_codes[own] = code;
        }
        else
            ++c.by_code[code];
        if (!c.first_failure)
            c.first_failure = facts.end;
        c.last_failure = facts.end;
        c.good_run = 0;
    } else {
        if (verdict.kind == pass_kind::soft)
            ++c.soft;
        // Soft passes lengthen the good run too; only a failure ends it.
        if (++c.good_run > c.longest_good_run)
            c.longest_good_run = c.good_run;
    }

    if (const sector_verdicts *sectors = facts.pass.sectors())
        c.sectors.count(*sectors, facts.end);

    if (facts.pass.device_time) {
        c.device_timed = true;
        long long us = facts.pass.device_time->count();
        long long usual = median.median();
        // The median is -1 before the first timed pass, which is therefore never slow. With a
        // median of 1008 us, 2016 is not slow and 2017 is.
        verdict.slow = usual > 0 && us > 2 * usual;
        if (verdict.slow)
            ++c.slow;
        median.add(us);
    }
    return verdict;
}

} // namespace linux_layer
