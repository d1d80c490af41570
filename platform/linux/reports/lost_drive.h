// A drive that an open finds no longer what it was (drive_identity.h) ends
// the read it is in, as a key would, and is told in one line on standard
// error at the end, even with --quiet.  Where its reads now reach what the
// log writes, the log is closed first: not even its stop line lands there.
#pragma once

#include "drives/drive_table.h"
#include "text/report_text.h"

namespace linux_layer {

// The drive `letter`, `d`, was found to be no longer what it was, as `change` says.
void end_read_for_lost_drive(char letter, const drive &d, drive_change change);

// Why the read that ends now stopped, where a lost drive stopped it (as the
// log's stop line says it); else null.  Told once.
const char *take_lost_drive_stop();

// The lines of every drive lost in the run; safe in a signal handler.
void add_lost_drives(report_text &text);

} // namespace linux_layer
