// cf --report LOG… --json: what the text report tells, as one JSON document
// for a script, so that it need not parse the log.  Version 1 of its
// schema (docs/cf.1): {"version":1,"reads":[…]}, a read an object.
#pragma once

#include "review/log_contents.h"

#include <string>
#include <vector>

namespace linux_layer {

inline constexpr int report_json_version = 1;

// The document, its last line ended.
std::string report_json(const std::vector<named_log> &logs);

// The status a read's verdict gives: +1 a pass failed, +8 a pass or a
// sector was soft, +16 no pass ran.
int verdict_of(const finished_read &done);

} // namespace linux_layer
