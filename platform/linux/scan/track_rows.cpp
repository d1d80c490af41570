/*
 * Keeps the running record of each track's reads. The constructor makes one row per track, in the
 * same order, so an index into the track list is also an index into the rows. Each judged read
 * goes through record, which updates that row's counts, marks and errors in place; the statistics
 * are computed from them when asked for.
 */
#include "scan/track_rows.h"

#include <algorithm>
#include <cstring>

namespace linux_layer {

char read_mark(const scan_verdicts &read, std::uint32_t count)
{
    // The gravest finding decides the mark: all lost, some lost, soft, tries unknown, then all
    // good. Unjudged sectors count as lost, and 11 lost of 18 shows as 9.
    std::uint32_t lost = 0, soft = 0, unknown = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        lost += read.verdict[i] == sector_verdict::failed || read.verdict[i] == sector_verdict::unjudged;
        soft += read.verdict[i] == sector_verdict::soft;
        unknown += read.verdict[i] == sector_verdict::tries_unknown;
    }
    if (count > 0 && lost == count)
        return 'X';
    if (lost > 0)
        return static_cast<char>('0' + std::min<std::uint32_t>(lost, 9));
    if (soft > 0)
        return 's';
    return unknown > 0 ? '-' : '.';
}

std::uint32_t track_row::best() const
{
    // Until the ring is full only its first slots are filled, so a track read 3 times is judged on
    // 3 counts, and an unread one gives 0.
    auto n = static_cast<int>(std::min<std::uint64_t>(reads, recent));
    return n ? *std::max_element(last_counts, last_counts + n) : 0;
}

std::uint32_t track_row::worst() const
{
    auto n = static_cast<int>(std::min<std::uint64_t>(reads, recent));
    return n ? *std::min_element(last_counts, last_counts + n) : 0;
}

double track_row::mean() const
{
    auto n = static_cast<int>(std::min<std::uint64_t>(reads, recent));
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += last_counts[i];
    return n ? sum / n : 0;
}

track_rows::track_rows(const std::vector<listed_track> &tracks)
{
    rows_.resize(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        rows_[i].track = tracks[i];
}

bool track_rows::record(std::size_t index, const scan_verdicts &read)
{
    track_row &row = rows_[index];
    const std::uint32_t count = row.track.count;
    std::uint32_t found = 0;
    // Cleared for each read, so the errors describe the last read alone.
    std::memset(row.lost_by_error, 0, sizeof row.lost_by_error);
    for (std::uint32_t i = 0; i < count; ++i) {
        sector_verdict v = read.verdict[i];
        if (v == sector_verdict::failed) {
            std::uint16_t code = dos::error_code(read.code[i]);
            ++row.lost_by_error[std::min<int>(code, track_row::error_kinds - 1)];
        } else if (v != sector_verdict::unjudged) {
            // A soft or tries-unknown sector still counts as found. An unjudged one is neither
            // found nor entered under an error code.
            ++found;
        }
    }
    // Has to come before found and reads are updated, as it compares with the previous read.
    bool changed = row.reads > 0 && found != row.found;
    row.found = found;
    // The eleventh read, with reads still at 10, overwrites slot 0, the oldest.
    row.last_counts[row.reads % track_row::recent] = found;
    if (row.shown_history == track_row::history_room) {
        // When full, the oldest mark is dropped to make room at the end.
        std::memmove(row.history, row.history + 1, track_row::history_room - 1);
        --row.shown_history;
    }
    row.history[row.shown_history++] = read_mark(read, count);
    ++row.reads;
    return changed;
}

void track_rows::lost_by_error(std::uint32_t (&into)[track_row::error_kinds]) const
{
    // The parameter is a reference to an array, so sizeof covers all of it.
    std::memset(into, 0, sizeof into);
    for (const track_row &row : rows_)
        for (int k = 0; k < track_row::error_kinds; ++k)
            into[k] += row.lost_by_error[k];
}

} // namespace linux_layer
