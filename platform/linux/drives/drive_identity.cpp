/*
 * Decides at an open whether a drive may be read. The stat result and any loop status are
 * condensed into a fresh identity, tested first against the stored reach of the log's writes, then
 * against the identity recorded earlier. That reach is shared state, so keep_drives_apart_from
 * must run before the opens it is to guard.
 */
#include "drives/drive_identity.h"

#include <linux/loop.h>
#include <sys/sysmacros.h>
#include <utility>

namespace linux_layer {

namespace {

// Set once, when the log opens; read at every open of a drive after that.
struct kept_apart {
    // Until this is set, a drive whose reach is unknown is not refused for it.
    bool set = false;
    disk_reach writes;
} log_reach;

std::string described(const drive_identity &identity)
{
    if (identity.kind != S_IFBLK)
        return "an image file";
    std::string device = "the block device " + std::to_string(major(identity.number)) + ":" +
                         std::to_string(minor(identity.number));
    return identity.bound ? device + " over a file" : device;
}

drive_identity identity_of(const struct stat &opened, const loop_info64 *loop)
{
    drive_identity now;
    now.known = true;
    now.kind = opened.st_mode & S_IFMT;
    if (now.kind == S_IFBLK)
        now.number = opened.st_rdev;
    if (loop) {
        now.bound = true;
        now.backing = {static_cast<dev_t>(loop->lo_device), static_cast<ino_t>(loop->lo_inode)};
        now.offset = loop->lo_offset;
    }
    return now;
}

bool same_backing(const drive_identity &a, const drive_identity &b)
{
    // Offset counts too: one file bound at 0 and later at 512 is a different backing.
    return a.bound == b.bound && (!a.bound || (a.backing == b.backing && a.offset == b.offset));
}

} // namespace

void keep_drives_apart_from(disk_reach writes)
{
    log_reach.set = true;
    log_reach.writes = std::move(writes);
}

identity_check check_identity(drive_identity &identity, const std::string &path, const struct stat &opened,
                              const loop_info64 *loop)
{
    identity_check check;
    drive_identity now = identity_of(opened, loop);
    // Under the log first: then not even the log's last line may be written.
    if (log_reach.set) {
        disk_reach reads = reads_of_drive(path, opened);
        // A proven overlap is reported first; an unknown on either side also refuses the drive.
        if (meet(log_reach.writes, reads))
            check = {drive_change::under_the_log, "now " + described(now) + " that the log's writes reach"};
        else if (reads.unknown || log_reach.writes.unknown)
            check = {drive_change::under_the_log,
                     "now " + described(now) + " that cf cannot tell apart from the log (" +
                         (reads.unknown ? reads.unknown.why : log_reach.writes.unknown.why) + ")"};
    }
    if (check.change == drive_change::none && identity.known) {
        // For an image file the number stays 0 on both sides, so a replaced file with a new inode
        // passes.
        if (now.kind != identity.kind || now.number != identity.number)
            check = {drive_change::another, "now " + described(now) + ", no longer " + described(identity)};
        else if (!same_backing(now, identity))
            check = {drive_change::another, "now a loop device over another file than at first"};
    }
    // A refused open leaves the record untouched, so the next open is compared with the same one.
    if (check.change == drive_change::none)
        identity = now;
    return check;
}

} // namespace linux_layer
