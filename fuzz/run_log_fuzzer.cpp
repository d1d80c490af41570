// Any bytes as a run log for cf --report: it is refused with a reason, or
// read; a log that is read gives a report and a picture, and each of its
// timelines (the text's and the picture's) shares out exactly the passes,
// failures and soft errors of the read, each interval its failed passes
// among texts, no pass counted twice; each scan's sectors by verdict make
// up its range, and the failing runs it keeps lie in it, within the bound.
#include "reports/log_format.h"
#include "review/log_contents.h"
#include "review/log_report.h"
#include "review/read_timeline.h"
#include "review/scan_run.h"
#include "review/svg_picture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace linux_layer;
    std::string text(reinterpret_cast<const char *>(data), size);
    log_reading reading = read_log_text(text, "fuzz.jsonl", std::to_string(log_format::version));
    if (reading.error)
        return 0;
    if (reading.log.reads.empty() && reading.log.scans.empty())
        std::abort(); // read without error, yet no read or scan in it
    auto shares_out_exactly = [](const read_timeline &timeline, std::size_t most) {
        auto text_sum = [](const outcome_counts &c) {
            std::uint64_t n = 0;
            for (const auto &[said, passes] : c.texts)
                n += passes;
            return n;
        };
        outcome_counts sum;
        for (const timeline_interval &i : timeline.intervals) {
            sum.passes += i.counts.passes;
            sum.failed += i.counts.failed;
            sum.soft += i.counts.soft;
            if (text_sum(i.counts) != i.counts.failed || i.counts.failed > i.counts.passes ||
                i.counts.soft > i.counts.passes - i.counts.failed)
                std::abort();
        }
        if (text_sum(timeline.totals) != timeline.totals.failed)
            std::abort();
        if (sum.passes != timeline.totals.passes || sum.failed != timeline.totals.failed ||
            sum.soft != timeline.totals.soft || timeline.intervals.size() > most + 2)
            std::abort();
    };
    for (const finished_read &done : reading.log.reads) {
        if (!done.picture)
            std::abort();
        shares_out_exactly(done.timeline, 40);
        shares_out_exactly(*done.picture, 120);
    }
    for (const scan_run &scan : reading.log.scans) {
        const scan_sector_totals &t = scan.latest.totals;
        if (t.read + t.soft + t.failed + t.unread != scan.count || scan.failing.size() > 1000 ||
            scan.named_failed.size() + scan.named_soft.size() > most_named_sectors ||
            scan.pass_ends.size() > most_scan_pass_lines)
            std::abort();
        std::uint64_t failing = 0;
        for (const scan_failing_run &r : scan.failing)
            if (r.first < scan.first || r.first + r.count > scan.first + scan.count || (failing += r.count) > t.failed)
                std::abort();
    }
    if (log_report(reading.log, "fuzz.jsonl").empty() || svg_picture(reading.log, "fuzz.jsonl").empty())
        std::abort();
    return 0;
}
