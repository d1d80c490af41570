/*
 * Turns a scan's map into the closing text and the exit status. scan_summary builds its lines from
 * the top down: what was scanned and how many passes, where an unfinished pass stopped, the
 * totals, the worst places, and last the command read_line makes for the first of these. The map
 * is only read, and the text is returned for the caller to print.
 */
#include "scan/scan_summary.h"

#include "scan/track_order.h"

#include "drives/geometry.h"
#include "reports/map_regions.h"
#include "platform/shared/dos_codes.h"

#include <algorithm>

namespace linux_layer {

namespace {

constexpr std::size_t columns = 80;
constexpr std::uint64_t read_run_limit = 65536; // --read's sector numbers are 16-bit

// The --read that loops on `region`; "" where --read cannot name it.
std::string read_line(const scan_map &map, const map_region &region, char letter, const std::string &path)
{
    // The last sector itself, not the one after it: a region ending at 65535 is accepted, one
    // ending at 65536 is not.
    std::uint64_t last = region.first + region.count - 1;
    if ((letter != 'A' && letter != 'B') || last >= read_run_limit || region.count > dos::longest_run)
        return "";
    std::string command = std::string("cf -") + static_cast<char>(letter - 'A' + 'a') + " ";
    std::string rest;
    // The program's disk types reach 2390; a larger medium names its own.
    std::uint64_t side0_last = dos::side0_sectors - 1;
    if (last >= dos::side1_sectors) {
        // Half the medium stands for its single-sided size: 2880 sectors give "1440,2880", and
        // side 0 then ends at 1439.
        std::uint64_t half = std::max<std::uint64_t>(map.medium.sectors / 2, 1);
        // Both numbers must fit in 16 bits and differ; a medium of 0 or 1 sectors has a half of 1
        // and is turned away here.
        if (map.medium.sectors > 65535 || half >= map.medium.sectors)
            return "";
        rest += " --disk-types " + std::to_string(half) + "," + std::to_string(map.medium.sectors);
        side0_last = half - 1;
    }
    rest += " --read " + std::string(1, letter) + ":" + std::to_string(region.first) + "+" +
            std::to_string(region.count);
    // Decided by the region's last sector: with side 0 ending at 1439, 1436+9 ends at 1444 and
    // needs side 1.
    if (last > side0_last)
        rest += " --side 1";
    rest += " --for 1h";
    // One line where it fits, else the command on a line of its own; a
    // path too long for that is named IMAGE.
    const std::string lead = "cf: loop on the worst track with:", indent = "cf:   ";
    // The path is measured against the indented form, which has the most room: 74 columns after
    // the 6 of `indent`. Behind the 33 of `lead` and a space only 46 are left, so a longer command
    // moves to the second line.
    std::string named = indent.size() + command.size() + path.size() + rest.size() <= columns ? path : "IMAGE";
    std::string whole = command + named + rest;
    if (lead.size() + 1 + whole.size() <= columns)
        return lead + " " + whole + "\n";
    return lead + "\n" + indent + whole + "\n";
}

} // namespace

// The tests run from worst to best, so each sector is counted once: an extent of 9 sectors with 1
// failed and 2 soft reads adds 9 to `failed` and nothing to `soft`. Reads with unknown tries fall
// under `read`.
scan_totals totals_of(const scan_map &map)
{
    scan_totals totals;
    for (const scan_extent &e : map.extents) {
        if (e.failed > 0)
            totals.failed += e.count;
        else if (e.soft > 0)
            totals.soft += e.count;
        else if (e.read > 0)
            totals.read += e.count;
        else
            totals.unread += e.count;
    }
    return totals;
}

std::string scan_summary(const scan_map &map, char letter, const std::string &path)
{
    std::string text = "cf: scanned " + std::string(1, letter) + ": ";
    // Listed tracks: a pass is a round over them, and the rest of the medium is not the scan's.
    std::uint64_t round_start = map.first;
    if (map.tracks) {
        // The room grows with the list, 6 characters for each cylinder: 80 cylinders get 64 + 480
        // = 544.
        std::vector<char> buffer(64 + 6 * map.tracks->cylinders.size());
        report_text list(buffer.data(), buffer.size());
        format_cylinders(*map.tracks, list);
        text += "tracks " + std::string(list.data(), list.size());
        if (map.tracks->head >= 0)
            text += " of head " + std::to_string(map.tracks->head);
        text += ", ";
        std::vector<listed_track> tracks = listed_tracks(*map.tracks, map.medium.shape);
        // A round over listed tracks starts at the first of them, which need not be map.first.
        if (!tracks.empty())
            round_start = tracks.front().first;
    } else {
        text += "sectors " + std::to_string(map.first) + " to " + std::to_string(map.first + map.count - 1) + ", ";
    }
    text += std::to_string(map.done) + (map.done == 1 ? " pass" : " passes");
    if (map.passes)
        text += " of " + std::to_string(*map.passes);
    text += "\n";
    // The track loop sets `next` back to the round's start when a round ends, so another value
    // means that the pass was left partway.
    if (map.next != round_start)
        text += "cf: pass " + std::to_string(map.pass) + " stopped before sector " + std::to_string(map.next) + "\n";
    scan_totals totals = totals_of(map);
    text += "cf: " + std::to_string(totals.read) + " read, " + std::to_string(totals.soft) + " soft, " +
            std::to_string(totals.failed) + " failed";
    if (totals.unread && !map.tracks)
        text += ", " + std::to_string(totals.unread) + " not read yet";
    text += "\n";
    std::vector<map_region> worst = worst_regions_of(map, 5);
    // Also guards worst.front() below, which needs a region.
    if (worst.empty())
        return text;
    bool tracks = map_has_tracks(map);
    text += tracks ? "cf: worst tracks:\n" : "cf: worst regions:\n";
    for (const map_region &region : worst) {
        std::string line = "cf:   " + std::to_string(region.first) + "+" + std::to_string(region.count);
        if (std::string at = place_text(map, region.first); !at.empty())
            line += " (" + at + ")";
        line += ": " + std::to_string(region.failed_every_pass) + " failed every pass, " +
                std::to_string(region.failed_reads) + (region.failed_reads == 1 ? " failed read, " : " failed reads, ") +
                std::to_string(region.soft_reads) + " soft\n";
        text += line;
    }
    // Adds nothing when --read cannot name the region.
    if (tracks)
        text += read_line(map, worst.front(), letter, path);
    return text;
}

// Bits are gathered from each extent, so one that has both failed and soft reads sets both, though
// totals_of counts it as failed alone.
int scan_exit_status(const scan_map &map, bool no_read)
{
    int status = dos::exit_status::success;
    for (const scan_extent &e : map.extents) {
        if (e.failed > 0)
            status |= dos::exit_status::some_pass_failed;
        if (e.soft > 0)
            status |= dos::exit_status::some_pass_retried;
    }
    if (no_read)
        status |= dos::exit_status::no_pass_ran;
    return status;
}

} // namespace linux_layer
