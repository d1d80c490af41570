/*
 * Adds the verdicts of each pass to one record per sector and ranks the sectors that failed or
 * were soft. count() is called once per pass and does all the writing; the ranking is worked out
 * afresh from the records on each call.
 */
#include "reports/sector_tally.h"

namespace linux_layer {

std::uint8_t sector_record::commonest_code() const
{
    // Without failures this returns code[0], which is still 0, so callers check `failed` first.
    int most = 0;
    for (int slot = 1; slot < code_slots; ++slot)
        if (code_passes[slot] > code_passes[most])
            most = slot;
    return code[most];
}

void sector_tally::count(const sector_verdicts &pass, monotonic_time end)
{
    // The number of sectors only grows, so a shorter pass does not drop those counted before.
    if (pass.count > count_)
        count_ = pass.count;
    read_last_ = 0;
    bool some_soft = false;
    for (std::uint16_t i = 0; i < pass.count; ++i) {
        sector_record &s = sectors_[i];
        switch (pass.verdict[i]) {
        case sector_verdict::unjudged:
            // `continue` goes to the next sector, past the pass count and read_last_ below, so an
            // unjudged sector does not dilute its shares.
            continue;
        case sector_verdict::first_try:
            break;
        case sector_verdict::soft:
            ++s.soft;
            some_soft = true;
            break;
        case sector_verdict::tries_unknown:
            ++s.tries_unknown;
            break;
        case sector_verdict::failed: {
            ++s.failed;
            std::uint8_t code = dos::error_code(pass.code[i]);
            s.last_code = code;
            if (!s.first_failure)
                s.first_failure = end;
            s.last_failure = end;
            int slot = 0;
            // Slots fill from the front and are not freed, so the first free one proves that the
            // code has none yet. A fifth different code finds no slot and goes to other_codes.
            while (slot < sector_record::code_slots && s.code_passes[slot] > 0 && s.code[slot] != code)
                ++slot;
            if (slot == sector_record::code_slots) {
                ++s.other_codes;
            } else {
                s.code[slot] = code;
                ++s.code_passes[slot];
            }
            break;
        }
        }
        ++s.passes;
        if (pass.verdict[i] != sector_verdict::failed)
            ++read_last_;
    }
    // Counted once per pass, however many sectors were soft.
    if (some_soft)
        ++soft_passes_;
}

namespace {

// Correctly rounded, so equal shares compare equal.
double share(std::uint64_t part, std::uint64_t whole)
{
    return whole ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

} // namespace

bool worse(const sector_record &a, const sector_record &b)
{
    double af = share(a.failed, a.passes), bf = share(b.failed, b.passes);
    // 1 failure in 2 passes and 2 in 4 both give 0.5, and the soft share then decides.
    if (af != bf)
        return af > bf;
    return share(a.soft, a.passes) > share(b.soft, b.passes);
}

std::uint16_t sector_tally::weak_sectors(std::uint16_t (&order)[sector_verdicts::most]) const
{
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < count_; ++i) {
        if (!sectors_[i].ever_weak())
            continue;
        // Insertion in order: at most 100 sectors, once at the end of a run.
        std::uint16_t at = n++;
        // Equal sectors are not moved past each other, so they stay in the order of the run.
        while (at > 0 && worse(sectors_[i], sectors_[order[at - 1]])) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    return n;
}

int sector_tally::worst() const
{
    std::uint16_t order[sector_verdicts::most];
    return weak_sectors(order) > 0 ? order[0] : -1;
}

} // namespace linux_layer
