// The launcher's command line on any arguments: the input split at NUL
// bytes.  The options and every sim: map must be read without a crash or a
// sanitizer report, the same way each time, and a refusal must make a
// message that stays one line once shown.
#include "drives/simulated_drive.h"
#include "launcher/options.h"
#include "text/printable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A message as cf prints it holds no byte that a terminal takes as a control.
void check_one_line(const std::string &message)
{
    for (unsigned char byte : linux_layer::printable(message))
        if (byte < 0x20 || byte == 0x7F)
            std::abort();
}

linux_layer::launch_options parse(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return linux_layer::parse_options(static_cast<int>(argv.size() - 1), argv.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> args = {"cf"};
    std::string input(reinterpret_cast<const char *>(data), size);
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string::npos)
            end = input.size();
        args.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> again = args; // getopt may permute what it is given
    linux_layer::launch_options options = parse(args);
    if (parse(again).error.why != options.error.why)
        std::abort(); // an earlier parse left state behind
    check_one_line(options.error.why);
    if (options.error)
        return 0;
    for (const auto &path : options.paths) {
        if (!path || !linux_layer::is_simulated(*path))
            continue;
        check_one_line(linux_layer::parse_fault_map(*path).trouble.why);
    }
    return 0;
}
