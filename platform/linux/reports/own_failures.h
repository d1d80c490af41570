// How the reports name a pass that failed for cf's own reasons (no
// descriptor or memory left): as cf's, never as the disk's.
#pragma once

#include "text/report_text.h"

namespace linux_layer {

// "cf could not read: too many open files", from the errno's own text.
report_text &add_own_failure(report_text &text, int own_errno);

// The errno's name, "EMFILE", as the log gives it beside the text.
const char *own_failure_name(int own_errno);

} // namespace linux_layer
