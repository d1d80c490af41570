/*
 * Writes a scan's map as plain text, built up in one string and returned. map_report puts down the
 * range, the medium and the passes, then a table of verdicts, and then the worst runs and regions,
 * which come already ranked and cut to length from worst_runs_of and worst_regions_of. The helpers
 * above it each format one piece or one line, and a map with nothing failed or soft ends early.
 */
#include "review/map_report.h"

#include "review/map_figures.h"
#include "src/error_texts.h"
#include "text/printable.h"

#include <cstdio>

namespace linux_layer {

namespace {

// "12.3%"; a share that would round to 0 or to the whole says so: "<0.1%", ">99.9%".
std::string share(std::uint64_t part, std::uint64_t whole)
{
    // An empty whole counts as 0 %. The two special cases keep a rounded figure from hiding
    // sectors: 1 of 10000 gives "<0.1%" instead of 0.0%, and 9999 of 10000 gives ">99.9%" instead
    // of 100.0%.
    double percent = whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    if (part > 0 && percent < 0.05)
        return "<0.1%";
    if (part < whole && percent >= 99.95)
        return ">99.9%";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", percent);
    return buffer;
}

// Text that is already wide enough is left whole, never cut; the test also keeps the unsigned
// subtraction from wrapping.
std::string padded(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string right_aligned(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Takes a count and not a last sector: first 100 and count 5 give "100-104". The count must be at
// least 1.
std::string sectors_text(std::uint64_t first, std::uint64_t count)
{
    return count == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// "(C33 H1 S1-C33 H1 S9)", or "" without tracks.
std::string places_text(const scan_map &map, std::uint64_t first, std::uint64_t count)
{
    // An empty place for the first sector stands for the whole run having none, so the last sector
    // is not asked for.
    std::string from = place_text(map, first);
    if (from.empty())
        return "";
    return " (" + from + (count == 1 ? "" : "-" + place_text(map, first + count - 1)) + ")";
}

std::string passes_text(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " pass" : " passes"); }

// Expects a run that failed or was soft, as worst_runs_of yields: without failed passes, the line
// speaks of soft ones.
std::string run_line(const scan_map &map, const scan_extent &e)
{
    std::string line = "  " + sectors_text(e.first, e.count) + places_text(map, e.first, e.count) + ": ";
    // The passes that reached the run are those that read it and those that failed; soft ones are
    // not added. With 8 read and 2 failed the line says "failed 2 of 10 passes".
    std::uint64_t reached = e.read + e.failed;
    if (e.failed > 0) {
        line += "failed " + std::to_string(e.failed) + " of " + passes_text(reached);
        line += ", last " + std::string(error_text(static_cast<std::uint16_t>(e.last_code))) + " (code " +
                std::to_string(e.last_code) + ")";
        if (e.soft > 0)
            line += ", soft on " + std::to_string(e.soft);
    } else {
        line += "soft on " + std::to_string(e.soft) + " of " + passes_text(reached);
    }
    return line + "\n";
}

std::string region_line(const scan_map &map, const map_region &r)
{
    std::string line = "  ";
    // With tracks the line opens with the track's own name, and the sector numbers follow it.
    if (map_has_tracks(map))
        line += track_text(map, r.first) + ", sectors ";
    else
        line += "sectors ";
    line += sectors_text(r.first, r.count) + ": " + std::to_string(r.failed_sectors) + " failed (" +
            std::to_string(r.failed_every_pass) + " on every pass), " + std::to_string(r.soft_sectors) + " soft; " +
            std::to_string(r.failed_reads) + (r.failed_reads == 1 ? " failed read, " : " failed reads, ") +
            std::to_string(r.soft_reads) + (r.soft_reads == 1 ? " soft read\n" : " soft reads\n");
    return line;
}

} // namespace

std::string map_report(const scan_map &map, const std::string &map_name)
{
    std::string text = "Scan map " + map_name + "\n";
    text += "  sectors " + sectors_text(map.first, map.count) + " (" + std::to_string(map.count) + ") of a medium of " +
            std::to_string(map.medium.sectors);
    const geometry &g = map.medium.shape;
    // The shape is stated only when it is known, as its numbers would mean nothing otherwise.
    if (g.known())
        text += ", " + std::to_string(g.cylinders) + " cylinders, " + std::to_string(g.heads) + " heads, " +
                std::to_string(g.sectors) + " sectors a track";
    // The serial is text from outside the program, so it goes through printable before it reaches
    // the output.
    if (!map.medium.serial.empty())
        text += ", serial " + printable(map.medium.serial);
    text += "\n  " + passes_text(map.done) + " done";
    if (map.passes)
        text += " of " + std::to_string(*map.passes);
    // A `next` away from the range's start means that a pass stopped part of the way; equal, no
    // pass is under way and nothing is said.
    if (map.next != map.first)
        text += "; pass " + std::to_string(map.pass) + " stopped before sector " + std::to_string(map.next);
    text += "\n\nSectors by verdict:\n";
    verdict_counts counts = verdicts_of(map);
    // Verdicts without sectors get a row too, so the table has the same rows for every map. The
    // shares are of the scanned range, not of the whole medium.
    for (int v = 0; v < map_verdicts; ++v) {
        auto verdict = static_cast<map_verdict>(v);
        text += "  " + padded(verdict_name(verdict), 26) + right_aligned(std::to_string(counts[verdict]), 14) + "  " +
                right_aligned(share(counts[verdict], map.count), 6) + "\n";
    }

    worst_runs worst = worst_runs_of(map, listed_runs);
    // Without such runs the list of regions is left out as well.
    if (worst.total_runs == 0) {
        text += "\nNo sector failed or was soft.\n";
        return text;
    }
    text += "\nFailed and soft sectors, worst first: " + std::to_string(worst.total_sectors) +
            (worst.total_sectors == 1 ? " sector" : " sectors") + " in " + std::to_string(worst.total_runs) +
            (worst.total_runs == 1 ? " run" : " runs");
    // The totals above cover all the runs, so the text says when the list shows fewer.
    if (worst.runs.size() < worst.total_runs)
        text += ", the worst " + std::to_string(worst.runs.size()) + " shown";
    text += "\n";
    for (const scan_extent &e : worst.runs)
        text += run_line(map, e);

    std::vector<map_region> regions = worst_regions_of(map, listed_regions);
    text += map_has_tracks(map) ? "\nWorst tracks:\n" : "\nWorst regions of " + std::to_string(region_sectors) + " sectors:\n";
    for (const map_region &r : regions)
        text += region_line(map, r);
    return text;
}

} // namespace linux_layer
