// cf's system calls as strace saw them: how many of each kind its main
// thread made over a continuous read, from the first read of the run to
// the last.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The arguments that run `program_and_args` under strace, writing its log to `log`.
std::vector<std::string> under_strace(const std::string &log, const std::vector<std::string> &program_and_args);

// The calls between a read's passes, as `strace -f -ttt` logged them.
struct traced_read {
    std::map<std::string, long> calls; // by name, the reads of the run (pread64) among them
    double seconds = 0;                 // from the first pread64 to the last
    long other_calls() const;           // all but the reads
    std::string listing() const;        // for a failure's message
};

// The passes of the process that made the first read of the run, a pread64
// of `bytes` at `offset`, from that read to its last one.
traced_read traced_passes(const std::string &log, std::size_t bytes, std::size_t offset);
