// What cf --help and cf --version print.
#include "launcher/usage_text.h"

#include "build_id.h"

namespace linux_layer {

const char usage_text[] =
    "usage: cf [options]\n"
    "Reads one run of sectors again and again and shows the outcome of every pass.\n"
    "The drive is chosen inside the program (A or B); these options say what the\n"
    "drive letters are.  Everything is opened read-only.\n"
    "\n"
    "  -a PATH                 drive A: is PATH (default /dev/fd0)\n"
    "  -b PATH                 drive B: is PATH (default /dev/fd1)\n"
    "  --drive LETTER=PATH     drive LETTER: is PATH; may be repeated\n"
    "  --default-drive LETTER  the DOS default drive at start-up (default A)\n"
    "  --terminal ansi|vt52    translate the screen for ANSI terminals (default on a\n"
    "                          terminal), or send the VT52 bytes unchanged\n"
    "  --retries N             every read on the floppy controller is tried N times\n"
    "                          (1 to 100) before the error shows, for this run only;\n"
    "                          1 shows every failure (alignment, cleaning checks);\n"
    "                          not for other drives\n"
    "  --disk-types SIDE0,SIDE1\n"
    "                          the sizes in sectors of disk types 0 and 1 (default\n"
    "                          1224,2391); 1440,2880 for 720 KB and 1.44 MB PC disks\n"
    "  --demo                  simulated drives: A: a healthy single-sided disk, B: a\n"
    "                          double-sided disk with weak sectors, a bad one and\n"
    "                          soft errors;\n"
    "                          -a, -b and --drive replace them\n"
    "\n"
    "Reports beside the screen, which stays exactly as the program draws it:\n"
    "  --log FILE              append every continuous read's events to FILE as\n"
    "                          JSON Lines: start, each change of the outcome, a\n"
    "                          heartbeat each minute, stop\n"
    "  --quiet                 no summary of the reads on standard error at the end\n"
    "  --status-line           the counts on row 23 while a read runs (ANSI mode on\n"
    "                          a terminal only)\n"
    "  --title                 the counts in the terminal's title (ANSI mode only)\n"
    "  --beep fail|change      the bell on each failed pass, or on each change of\n"
    "                          the outcome, ten a second at most (ANSI mode only)\n"
    "\n"
    "  --help                  this text\n"
    "  --version               the version and the commit it was built from\n"
    "\n"
    "PATH is a disk image file or a block device: /dev/fd0, a USB floppy drive such\n"
    "as /dev/sdb, a loop device.  A floppy drive needs read and write permission on\n"
    "its node (it is opened for ioctls only).  A disk that /dev/fd0 calls \"Unknown\n"
    "media type\" reads through the node of its format: /dev/fd0u720 (make it with\n"
    "mknod /dev/fd0u720 b 2 16), /dev/fd0u1440 (b 2 28).\n"
    "Or a simulated drive, sim:KEY=VALUE,... with\n"
    "  sectors=N                  size of the medium (default 2391)\n"
    "  bad=FIRST[-LAST][:CODE]    sectors that fail every read with DOS code CODE\n"
    "                             (default 4, Data error)\n"
    "  weak=FIRST[-LAST][:CODE][@P]  sectors that fail with probability P (default 0.3)\n"
    "  soft=FIRST[-LAST][:TRIES][@P]  sectors that read, with probability P (default\n"
    "                             0.3), only at try TRIES (default 3): soft errors\n"
    "  seed=N                     the weak sectors' random sequence (default 1)\n"
    "  latency=MS                 time one pass takes (default 0)\n"
    "  geometry=CxHxS             cylinders, heads and sectors a track, for the\n"
    "                             place of the run (default: by sectors, if a\n"
    "                             standard floppy size)\n"
    "  empty                      no disk in the drive\n"
    "bad, weak and soft may repeat.\n"
    "\n"
    "examples:\n"
    "  cf -b /dev/sdb\n"
    "  cf -a disk.img --default-drive A\n"
    "  cf -b sim:sectors=2391,latency=200,weak=100-119:4@0.3,bad=2000:8\n"
    "  cf -b /dev/fd0 --retries 1 --log fd0.jsonl --status-line --beep fail\n";

#ifdef CF_COMMIT
const char version_text[] = "cf " CF_VERSION " (commit " CF_COMMIT ")\n";
#else
// Taken when no commit is defined, giving "cf 1.2" for a CF_VERSION of "1.2". CF_VERSION has no
// such fallback: leaving it undefined stops the build in either branch. The two arrays differ in
// length, which users of the header don't notice, as it declares the array without a bound.
const char version_text[] = "cf " CF_VERSION "\n";
#endif

} // namespace linux_layer
