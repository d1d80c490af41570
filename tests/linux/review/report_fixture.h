// What the tests of cf --report share: the log fixtures, a scratch
// directory of each test's own, run_report with its output caught, and the
// interval marks of a picture.
#pragma once

#include "support/host.h"

#include <map>
#include <string>
#include <vector>

std::string log_fixture(const std::string &name);

struct report_run {
    int status;
    std::string out, err;
};

report_run report_of(const std::string &log, const std::string *svg = nullptr);

// cf --report LOG... [--svg FILE|-] [--json].
report_run report_of(const std::vector<std::string> &logs, const std::string &svg, bool json);

// An interval mark of the picture: its attributes by name.
using svg_mark = std::map<std::string, std::string>;

std::vector<svg_mark> interval_marks(const std::string &svg);
