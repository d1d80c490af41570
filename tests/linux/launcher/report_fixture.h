// What the tests of cf --report share: the log fixtures, a scratch
// directory of each test's own, run_report with its output caught, and the
// interval marks of a picture.
#pragma once

#include <map>
#include <string>
#include <vector>

std::string log_fixture(const std::string &name);

// A fresh directory, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // The names in it, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

struct report_run {
    int status;
    std::string out, err;
};

report_run report_of(const std::string &log, const std::string *svg = nullptr);

// An interval mark of the picture: its attributes by name.
using svg_mark = std::map<std::string, std::string>;

std::vector<svg_mark> interval_marks(const std::string &svg);
