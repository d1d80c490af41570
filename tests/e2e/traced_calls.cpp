#include "traced_calls.h"

#include "support/host.h"

#include <sstream>
#include <string_view>

namespace {

struct traced_line {
    std::string pid;
    double at = 0;
    std::string name; // empty for what is no call's start: a resumption, a signal, an exit
    std::string call; // the name, the arguments and the result
};

// "PID SECONDS.MICROS name(args) = result", or "PID SECONDS <... name resumed>", "--- SIG...", "+++ ...".
traced_line parse(const std::string &line)
{
    traced_line parsed;
    std::istringstream fields(line);
    std::string rest;
    fields >> parsed.pid >> parsed.at >> std::ws;
    std::getline(fields, rest);
    if (rest.rfind("<... ", 0) == 0) { // the rest of a call another thread's cut in two: no call of its own
        std::size_t end = rest.find("resumed>");
        parsed.call = end == std::string::npos ? "" : rest.substr(end + 8);
        return parsed;
    }
    if (rest.empty() || rest[0] == '-' || rest[0] == '+')
        return parsed;
    std::size_t open = rest.find('(');
    if (open != std::string::npos)
        parsed.name = rest.substr(0, open);
    parsed.call = rest;
    return parsed;
}

} // namespace

std::vector<std::string> under_strace(const std::string &log, const std::vector<std::string> &program_and_args)
{
    // LeakSanitizer cannot run under ptrace: a sanitized build's leak check is left to the other tests.
    std::vector<std::string> args = {"-f", "-qq", "-ttt", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0", "--"};
    args.insert(args.end(), program_and_args.begin(), program_and_args.end());
    return args;
}

long traced_read::other_calls() const
{
    long n = 0;
    for (const auto &[name, count] : calls)
        if (name != "pread64")
            n += count;
    return n;
}

std::string traced_read::listing() const
{
    std::string text;
    for (const auto &[name, count] : calls)
        text += name + " " + std::to_string(count) + "\n";
    return text + "over " + std::to_string(seconds) + " s\n";
}

traced_read traced_passes(const std::string &log, std::size_t bytes, std::size_t offset)
{
    std::vector<traced_line> lines;
    std::map<std::string, std::size_t> cut; // by process, its call waiting for its rest
    std::istringstream text(read_file(log));
    constexpr std::string_view unfinished = " <unfinished ...>";
    for (std::string line; std::getline(text, line);) {
        traced_line parsed = parse(line);
        if (parsed.name.empty()) {
            if (auto start = cut.find(parsed.pid); start != cut.end()) {
                lines[start->second].call += parsed.call;
                cut.erase(start);
            }
            continue;
        }
        if (parsed.call.ends_with(unfinished)) {
            parsed.call.resize(parsed.call.size() - unfinished.size());
            cut[parsed.pid] = lines.size();
        }
        lines.push_back(parsed);
    }
    // The run's reads, not the dynamic loader's of the libraries.
    std::string run_read = ", " + std::to_string(bytes) + ", " + std::to_string(offset) + ") = ";
    auto of_the_run = [&](const traced_line &line) {
        return line.name == "pread64" && line.call.find(run_read) != std::string::npos;
    };
    std::size_t first = lines.size(), last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!of_the_run(lines[i]) || (first < lines.size() && lines[i].pid != lines[first].pid))
            continue;
        if (first == lines.size())
            first = i;
        last = i;
    }
    traced_read read;
    if (first == lines.size())
        return read;
    for (std::size_t i = first; i <= last; ++i)
        if (lines[i].pid == lines[first].pid && !lines[i].name.empty())
            ++read.calls[lines[i].name];
    read.seconds = lines[last].at - lines[first].at;
    return read;
}
