/*
 * Writes the text report of one scan from its scan_run, which it does not change. scan_run_report
 * puts the parts in order: range, medium, times and end, passes, sector totals, then the lists of
 * bad sectors and the passes. The failing list comes from the stop line when there is one; without
 * it, the names gathered from the outcome lines stand in. passes_reaching supplies the number of
 * passes that a run's failures are measured against, both for sorting and in the text.
 */
#include "review/scan_run_report.h"

#include "reports/log_format.h"
#include "reports/map_regions.h"
#include "review/log_time.h"
#include "src/error_texts.h"

#include <algorithm>

namespace linux_layer {

namespace {

// A limit for each list, not for the report; the heading of a list that is cut says how many are
// shown.
constexpr std::size_t most_listed = 50;

std::string plural(std::uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// For example "1032192 sectors, 1024x16x63, serial none". The sector size appears only when it is
// not 512, and the sector 0 hash only when the log gave one.
std::string medium_text(const scan_run &scan)
{
    std::string text = plural(scan.medium_sectors, "sector", "sectors");
    const geometry &g = scan.shape;
    if (g.known())
        text += ", " + std::to_string(g.cylinders) + "x" + std::to_string(g.heads) + "x" + std::to_string(g.sectors);
    if (g.known() && g.sector_bytes != 512)
        text += " of " + std::to_string(g.sector_bytes) + " bytes";
    text += ", serial " + (scan.serial.empty() ? std::string("none") : scan.serial);
    if (!scan.sector0.empty())
        text += ", sector 0 " + scan.sector0;
    return text;
}

std::string end_text(const scan_run &scan)
{
    namespace by = log_format::stopped_by;
    // Without a stop the counts may be old, so the text names the event they were taken from.
    if (!scan.stopped)
        return "no scan_stop line: the log ends here (cut short, or the scan still runs); the counts are those of its last " +
               scan.latest_from + " line";
    const std::string &b = scan.stopped_by;
    if (b == by::key) return "stopped by a key";
    if (b == by::exit) return "ended with the program";
    if (b == by::passes) return "stopped after its passes (--passes)";
    if (b == by::duration) return "stopped at its time (--for)";
    if (b == by::drive) return "stopped: the medium changed";
    if (b == by::own_failure) return "stopped by cf's own failure";
    if (b == by::finished) return "nothing read: its map was finished";
    // A reason not listed above is shown as the log gives it.
    return "stopped (" + b + ")";
}

std::string sectors_text(const scan_run &scan, std::uint64_t first, std::uint64_t count)
{
    // Needs a count of at least 1, as 0 would wrap for a range from sector 0. The reader refuses
    // empty ranges and runs, and the other callers pass 1.
    std::uint64_t last = first + count - 1;
    std::string text = count == 1 ? "sector " + std::to_string(first)
                                  : "sectors " + std::to_string(first) + "-" + std::to_string(last);
    std::string from = place_text(scan.shape, first);
    if (!from.empty())
        text += " (" + from + (count == 1 ? "" : " to " + place_text(scan.shape, last)) + ")";
    return text;
}

// Sorts a copy, so the scan keeps its runs in sector order.
void add_failing(std::string &out, const scan_run &scan)
{
    std::vector<scan_failing_run> runs = scan.failing;
    // Measured at the run's first sector, which stands for the whole run even where the scan's
    // position lies inside it.
    auto always = [&](const scan_failing_run &r) { return r.failed >= passes_reaching(scan, r.first); };
    std::stable_sort(runs.begin(), runs.end(), [&](const scan_failing_run &a, const scan_failing_run &b) {
        if (always(a) != always(b))
            return always(a);
        // Weighs failures by sectors. With 4 passes reaching both, one sector that failed 4 times
        // still comes before 10 sectors that failed 3 times (4 against 30), as the first never
        // read well. The stable sort leaves equals in sector order.
        return a.failed * a.count > b.failed * b.count;
    });
    out += "  failing sectors, worst first: " + plural(scan.failing_total, "sector", "sectors") + " in " +
           plural(scan.failing_runs, "run", "runs");
    std::size_t shown = std::min(runs.size(), most_listed);
    // Two cuts are told apart: with 1,200 runs of which the log names 1,000, this adds ", the 50
    // worst here (the log names 1000)"; with 60 runs, all named, the part in brackets is left out.
    if (shown < scan.failing_runs)
        out += ", the " + std::to_string(shown) + " worst here" +
               (runs.size() < scan.failing_runs ? " (the log names " + std::to_string(runs.size()) + ")" : "");
    out += "\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const scan_failing_run &r = runs[i];
        out += "    " + sectors_text(scan, r.first, r.count) + ": failed " + std::to_string(r.failed) + " of " +
               plural(passes_reaching(scan, r.first), "pass", "passes") + ", " + error_text(r.code) + " (" +
               std::to_string(r.code) + ")\n";
    }
}

// The sectors the outcome lines named, most named first.
void add_named(std::string &out, const scan_run &scan, const std::map<std::uint64_t, std::uint64_t> &named,
               const char *what, std::uint64_t total)
{
    if (named.empty())
        return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sectors(named.begin(), named.end());
    // The map hands the sectors over in ascending order, and the stable sort keeps that order
    // among sectors named equally often.
    std::stable_sort(sectors.begin(), sectors.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::size_t shown = std::min(sectors.size(), most_listed);
    // `total` is the latest count of such sectors over the whole scan, while the list holds those
    // that lines named and the limit let in, so the two numbers may differ.
    out += "  " + std::string(what) + " sectors the outcome lines name, worst first: " + std::to_string(sectors.size()) +
           " of " + std::to_string(total) + (shown < sectors.size() ? ", the " + std::to_string(shown) + " worst here" : "") +
           "\n";
    for (std::size_t i = 0; i < shown; ++i)
        out += "    " + sectors_text(scan, sectors[i].first, 1) + ": " + what + " in " +
               plural(sectors[i].second, "read", "reads") + "\n";
}

void add_passes(std::string &out, const scan_run &scan)
{
    for (const scan_pass_end &p : scan.pass_ends)
        out += "    pass " + std::to_string(p.pass) + " ended " + clock_text(p.at, scan.zone_offset_s) + ", " +
               span_text(std::chrono::milliseconds(p.counts.elapsed_ms)) + " in: " + std::to_string(p.counts.totals.failed) +
               " failed, " + std::to_string(p.counts.totals.soft) + " soft sectors so far\n";
    // Those left out are the later ones, as the reader keeps the first.
    if (scan.pass_ends_left_out)
        out += "    and " + plural(scan.pass_ends_left_out, "later pass", "later passes") + "\n";
}

} // namespace

// Passes done, plus the one under way if it has gone past the sector. `next` itself is not read
// yet: with 3 passes done and next at 500, sector 499 was reached 4 times and sector 500 3 times.
std::uint64_t passes_reaching(const scan_run &scan, std::uint64_t sector)
{
    bool under_way = scan.latest.next > scan.first && scan.latest.next > sector;
    return scan.latest.done + (under_way ? 1 : 0);
}

std::string scan_run_report(const scan_run &scan, std::size_t number)
{
    const scan_position &at = scan.latest;
    std::string out = "\nScan " + std::to_string(number) + " (line " + std::to_string(scan.line) + "): " +
                      std::string(1, scan.drive) + ": " + sectors_text(scan, scan.first, scan.count);
    out += scan.path.empty() ? "\n" : ", " + scan.path + "\n";
    out += "  medium: " + medium_text(scan) + "\n";
    // All times use the zone offset of the start line. The span is not negative, as the reader
    // never moves the end back.
    out += "  " + date_text(scan.start, scan.zone_offset_s) + " " + clock_text(scan.start, scan.zone_offset_s) + " to " +
           clock_text(scan.end, scan.zone_offset_s) + " (" + zone_text(scan.zone_offset_s) + "), " +
           span_text(scan.end - scan.start) + "; " + end_text(scan) + "\n";
    out += "  passes: " + std::to_string(at.done) + " done of " +
           (scan.passes_asked ? std::to_string(*scan.passes_asked) : std::string("no limit"));
    // At the first sector the pass has not got anywhere yet, so there is no position to tell.
    if (at.next != scan.first)
        out += "; pass " + std::to_string(at.pass) + " got to sector " + std::to_string(at.next);
    out += "\n";
    const scan_sector_totals &t = at.totals;
    out += "  sectors: " + std::to_string(t.read) + " read, " + std::to_string(t.soft) + " soft, " +
           std::to_string(t.failed) + " failed, " + std::to_string(t.unread) + " not read yet\n";
    if (scan.stopped && scan.failing_runs > 0)
        add_failing(out, scan);
    // The stop's runs cover the failed sectors, so these names are listed only without a stop.
    // Soft sectors are not in the stop line, so their names follow in both cases.
    if (!scan.stopped)
        add_named(out, scan, scan.named_failed, "failed", t.failed);
    add_named(out, scan, scan.named_soft, "soft", t.soft);
    if (scan.named_left_out)
        out += "  and " + std::to_string(scan.named_left_out) + " more names of sectors the outcome lines give\n";
    if (!scan.pass_ends.empty()) {
        out += "  passes, a line each:\n";
        add_passes(out, scan);
    }
    return out;
}

} // namespace linux_layer
