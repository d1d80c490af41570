// Writes a --log of one long continuous read, about SIZE megabytes, as this
// cf writes one: outcome lines with their totals, a heartbeat a minute with
// the failures by text and the per-sector counts, and the stop.  For timing
// cf --report on a log far larger than any fixture.
//   make_big_log SIZE_MB > FILE
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The same log on every run: a small generator of its own.
std::uint64_t state = 0x9e3779b97f4a7c15u;
// An xorshift generator: the new state is also the number returned. The seed must not be zero,
// since zero would give zero for ever.
std::uint64_t next_random()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void stamp(char *out, std::size_t size, double t)
{
    auto whole = static_cast<std::int64_t>(t);
    // Cut, not rounded, so it is 999 at most; rounding up could give 1000, a fourth digit.
    int ms = static_cast<int>((t - static_cast<double>(whole)) * 1000);
    std::int64_t day_s = whole % 86400;
    std::int64_t days = whole / 86400 - 20818; // days since 2027-01-01
    // Months count as 28 days, so the day stays within 1 to 28 and exists in whichever month is
    // printed.
    std::snprintf(out, size, "2027-%02d-%02dT%02d:%02d:%02d.%03d+00:00", static_cast<int>(1 + days / 28 % 12),
                  static_cast<int>(1 + days % 28), static_cast<int>(day_s / 3600), static_cast<int>(day_s / 60 % 60),
                  static_cast<int>(day_s % 60), ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: make_big_log SIZE_MB > FILE\n");
        return 2;
    }
    // Widened to 64 bits before the shift, so that 2048 and more do not overflow an int. An
    // argument of 3 gives 3145728 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::atoi(argv[1])) << 20;
    const char *texts[] = {"Data error", "Sector not found", "Seek error"};
    const unsigned first = 100, sectors = 20;
    double t = 1798761600.0; // 2027-01-01 00:00 UTC
    char at[64];
    std::uint64_t written = 0, pass = 0, failed = 0, soft = 0, by_text[3] = {0, 0, 0};
    std::uint64_t sector_failed[sectors] = {};
    // Every line goes out through here, because the main loop ends on this count alone.
    auto line = [&](const std::string &text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        written += text.size();
    };
    char buffer[1024];
    stamp(at, sizeof at, t);
    std::snprintf(buffer, sizeof buffer,
                  "{\"event\":\"start\",\"time\":\"%s\",\"t\":%.3f,\"version\":2,\"run\":\"bench\",\"drive\":\"B\","
                  "\"path\":\"/dev/fd1\",\"first_sector\":%u,\"last_sector\":%u,\"sectors\":%u,"
                  "\"geometry\":{\"cylinders\":80,\"heads\":2,\"sectors\":18,\"sector_bytes\":512},\"place\":null}\n",
                  at, t, first, first + sectors - 1, sectors);
    line(buffer);
    double next_heartbeat = t + 60;
    while (written < bytes) {
        std::uint64_t r = next_random();
        // One outcome line stands for 1 to 7 passes of 0.2 s each. With r = 24 it is 4 passes, 0.8
        // s, and a failed outcome, as 24 divides by 3.
        std::uint64_t between = 1 + r % 7;
        pass += between;
        t += 0.2 * static_cast<double>(between);
        const char *outcome = r % 3 == 0 ? "failed" : r % 5 == 0 ? "soft" : "good";
        unsigned text = static_cast<unsigned>(r >> 8) % 3;
        // A third of the passes before the written one, rounded down, count as failed too: 7
        // passes ending in a failure add 6 / 3 + 1 = 3. The text and sector counts must grow by
        // the same amount, or their sums no longer match the total.
        failed += (between - 1) / 3 + (outcome[0] == 'f');
        by_text[text] += (between - 1) / 3 + (outcome[0] == 'f');
        soft += outcome[0] == 's';
        sector_failed[(r >> 16) % sectors] += (between - 1) / 3 + (outcome[0] == 'f');
        stamp(at, sizeof at, t);
        // The code follows from the place in texts (4, 8, 12), so reordering the texts changes
        // their codes.
        std::string failure = outcome[0] == 'f' ? std::string(",\"text\":\"") + texts[text] + "\",\"code\":" + std::to_string(4 + 4 * text) : "";
        std::snprintf(buffer, sizeof buffer,
                      "{\"event\":\"outcome\",\"time\":\"%s\",\"t\":%.3f,\"run\":\"bench\",\"pass\":%" PRIu64
                      ",\"outcome\":\"%s\"%s,\"ms\":200.0,\"tries\":1,\"changes_since_last\":%" PRIu64 ",\"passes\":%" PRIu64
                      ",\"failed\":%" PRIu64 ",\"soft\":%" PRIu64 "}\n",
                      at, t, pass, outcome, failure.c_str(), between, pass, failed, soft);
        line(buffer);
        if (t >= next_heartbeat) {
            // Stepping from the last due time, not from t, keeps the beats from drifting. One step
            // is enough, as t advances 1.4 s at most.
            next_heartbeat += 60;
            // Built as a string because the entries for 20 sectors outgrow the 1024-byte buffer.
            std::string beat = "{\"event\":\"heartbeat\",\"time\":\"" + std::string(at) + "\",\"t\":" + std::to_string(t) +
                               ",\"run\":\"bench\",\"passes\":" + std::to_string(pass) + ",\"failed\":" + std::to_string(failed) +
                               ",\"soft\":" + std::to_string(soft) + ",\"failures\":[";
            for (unsigned i = 0; i < 3; ++i)
                beat += std::string(i ? "," : "") + "{\"text\":\"" + texts[i] + "\",\"passes\":" + std::to_string(by_text[i]) + "}";
            beat += "],\"sectors\":[";
            // Each pass reads the whole range, so every sector carries the full pass count.
            for (unsigned s = 0; s < sectors; ++s)
                beat += std::string(s ? "," : "") + "{\"sector\":" + std::to_string(first + s) + ",\"passes\":" +
                        std::to_string(pass) + ",\"failed\":" + std::to_string(sector_failed[s]) + ",\"soft\":0}";
            line(beat + "]}\n");
        }
    }
    // The stop has the time and totals of the last outcome, as t has not moved since.
    stamp(at, sizeof at, t);
    std::snprintf(buffer, sizeof buffer,
                  "{\"event\":\"stop\",\"time\":\"%s\",\"t\":%.3f,\"run\":\"bench\",\"by\":\"key\",\"passes\":%" PRIu64
                  ",\"failed\":%" PRIu64 ",\"soft\":%" PRIu64 "}\n",
                  at, t, pass, failed, soft);
    line(buffer);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
