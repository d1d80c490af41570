/*
 * Answers questions about block devices from sysfs, by device number. Each answer starts from the
 * device's folder under /sys/dev/block, reads an attribute through the `device` calls and parses
 * it strictly, so that odd text counts as no answer. What cannot be read comes back as none, an
 * empty string or an empty list. Nothing is cached: every call looks again.
 */
#include "drives/sysfs_attributes.h"

#include "drives/device_calls.h"

#include <array>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>

namespace linux_layer::sysfs {

namespace {

namespace fs = std::filesystem;

// The kernel fills an attribute in one page.
constexpr std::size_t longest_attribute = 4096;

// Device 8:1 gives /sys/dev/block/8:1, a symbolic link into the device tree. A ".." added to it is
// taken from the link's target, so for a partition it leads to the folder of its whole disk.
std::string folder_of(dev_t number)
{
    return "/sys/dev/block/" + std::to_string(major(number)) + ":" + std::to_string(minor(number));
}

// An attribute's whole text, read at once as sysfs serves it. One that fills
// the buffer is refused rather than taken cut short.
std::optional<std::string> text_of(const std::string &path)
{
    int fd = device.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::array<char, longest_attribute> text;
    ssize_t n = device.pread(fd, text.data(), text.size(), 0);
    // Closed before the result is looked at, so that the refusals below leave no descriptor open.
    device.close(fd);
    if (n < 0 || static_cast<std::size_t>(n) == text.size())
        return std::nullopt;
    // An attribute that reads as empty gives an empty string, not none.
    return std::string(text.data(), static_cast<std::size_t>(n));
}

// An attribute's value, without the newline that ends it.
std::string_view value_of(std::string_view text)
{
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

// A number that is the whole text: no sign, no space, nothing after it.
template <typename Number>
std::optional<Number> whole_number(std::string_view text)
{
    Number value{};
    const char *end = text.data() + text.size();
    auto [past, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so "12a" leaves `past` short of
    // the end. Empty text and a number too big for the type come back as an error.
    if (error != std::errc{} || past != end)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> decimal_of(const std::string &path)
{
    std::optional<std::string> text = text_of(path);
    return text ? whole_number<std::uint64_t>(value_of(*text)) : std::nullopt;
}

std::optional<dev_t> device_number_of(const std::string &path)
{
    std::optional<std::string> text = text_of(path);
    return text ? device_number_in(*text) : std::nullopt;
}

// None means that the text could not be read. An event without its number means that it was read
// but lacked a valid MAJOR or MINOR.
std::optional<device_event> event_in(const std::string &path)
{
    std::optional<std::string> text = text_of(path);
    if (!text)
        return std::nullopt;
    std::optional<unsigned> major_number, minor_number;
    device_event event;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline empties `rest`, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.starts_with("MAJOR="))
            major_number = whole_number<unsigned>(line.substr(6));
        else if (line.starts_with("MINOR="))
            minor_number = whole_number<unsigned>(line.substr(6));
        else if (line.starts_with("DEVNAME="))
            event.name = line.substr(8);
    }
    // The lines may come in any order, so the number is put together only after the loop, once
    // both halves are there.
    if (major_number && minor_number)
        event.number = makedev(*major_number, *minor_number);
    return event;
}

// The devices named by the "dev" attributes of the folders in `folder`.
std::vector<dev_t> devices_listed_in(const fs::path &folder)
{
    std::vector<dev_t> devices;
    std::error_code error;
    // With `error` passed in, a folder that cannot be opened gives an empty loop and not an
    // exception. Entries without a readable "dev" are skipped.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        if (std::optional<dev_t> number = device_number_of(entry.path().string() + "/dev"))
            devices.push_back(*number);
    return devices;
}

// The printable text of an identifier, without the blanks that pad it.
std::string trimmed_identifier(std::string_view text)
{
    std::string kept;
    for (char c : text)
        if (c > ' ' && c < 0x7F)
            kept += c;
        else if (!kept.empty() && kept.back() != ' ')
            kept += ' ';
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

} // namespace

bool has_device(dev_t number)
{
    struct stat info;
    return device.stat(folder_of(number).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The kernel gives this attribute to partitions only, so that it exists is the answer and its
// value is not read.
bool is_partition(dev_t number)
{
    struct stat info;
    return device.stat((folder_of(number) + "/partition").c_str(), &info) == 0;
}

// In units of 512 bytes, whatever the device's logical block size.
std::optional<std::uint64_t> start(dev_t number) { return decimal_of(folder_of(number) + "/start"); }

// Also in 512-byte units: 2048 is 1 MiB on a 4 KiB device too.
std::optional<std::uint64_t> size(dev_t number) { return decimal_of(folder_of(number) + "/size"); }

// For partitions only: the folder above a whole disk's own is not that of a disk.
std::optional<dev_t> whole_disk(dev_t number) { return device_number_of(folder_of(number) + "/../dev"); }

std::optional<device_event> event_of(dev_t number) { return event_in(folder_of(number) + "/uevent"); }

std::optional<device_event> whole_disk_event(dev_t partition) { return event_in(folder_of(partition) + "/../uevent"); }

std::vector<dev_t> slaves(dev_t number) { return devices_listed_in(folder_of(number) + "/slaves"); }

std::string serial(dev_t number)
{
    // The identifier belongs to the disk, so for a partition the search starts one folder up, and
    // all partitions of a disk give the same one.
    std::string folder = folder_of(number) + (is_partition(number) ? "/.." : "");
    // The names a disk's own driver gives first; a USB disk's serial sits on
    // its USB device, four folders above the SCSI device.
    for (const char *attribute : {"/wwid", "/device/wwid", "/serial", "/device/serial", "/device/../../../../serial"})
        if (std::optional<std::string> text = text_of(folder + attribute)) {
            // An attribute that is there but blank does not end the search; the next name is
            // tried.
            std::string identifier = trimmed_identifier(*text);
            if (!identifier.empty())
                return identifier;
        }
    // The unit serial number page: four bytes of header, then the text.
    if (std::optional<std::string> page = text_of(folder + "/device/vpd_pg80"); page && page->size() > 4)
        return trimmed_identifier(std::string_view(*page).substr(4));
    // Empty means that no source gave an identifier, so two empty results do not show the same
    // disk.
    return {};
}

// Empty for a device that has no such attribute, as one that is no loop device. The path ends at
// the first newline.
std::string loop_backing_file(dev_t number)
{
    std::string text = text_of(folder_of(number) + "/loop/backing_file").value_or("");
    return text.substr(0, text.find('\n'));
}

std::vector<std::vector<dev_t>> btrfs_file_systems()
{
    std::vector<std::vector<dev_t>> file_systems;
    std::error_code error;
    // One list for each entry. An entry without a "devices" folder adds an empty list, so callers
    // have to allow for those.
    for (const fs::directory_entry &file_system : fs::directory_iterator("/sys/fs/btrfs", error))
        file_systems.push_back(devices_listed_in(file_system.path() / "devices"));
    return file_systems;
}

// Takes "8:1" with or without its newline. Both halves must be whole numbers: "8:" fails on the
// empty half, and "8:1:2" because "1:2" is no number.
std::optional<dev_t> device_number_in(std::string_view text)
{
    std::string_view value = value_of(text);
    std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::optional<unsigned> major_number = whole_number<unsigned>(value.substr(0, colon));
    std::optional<unsigned> minor_number = whole_number<unsigned>(value.substr(colon + 1));
    if (!major_number || !minor_number)
        return std::nullopt;
    return makedev(*major_number, *minor_number);
}

} // namespace linux_layer::sysfs
