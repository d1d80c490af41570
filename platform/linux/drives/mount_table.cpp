#include "drives/mount_table.h"

#include "drives/sysfs_attributes.h"

#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <climits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace linux_layer {

namespace {

// The table writes a space, a tab, a newline and a backslash in a field as
// three octal digits after a backslash (\040).
std::string unescaped(const std::string &field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool digits = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                digits = digits && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (digits) {
                text += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// One line of the table:
//   36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// (the optional fields end at the lone "-").
std::optional<mount_entry> parse_line(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (fields.size() < 6 || dash + 2 >= fields.size())
        return std::nullopt;
    mount_entry entry;
    const std::string &id = fields[0];
    auto [past_id, id_error] = std::from_chars(id.data(), id.data() + id.size(), entry.id);
    if (id_error != std::errc{} || past_id != id.data() + id.size())
        return std::nullopt;
    std::optional<dev_t> device = sysfs::device_number_in(fields[2]);
    if (!device)
        return std::nullopt;
    entry.device = *device;
    entry.root = unescaped(fields[3]);
    entry.point = unescaped(fields[4]);
    entry.type = unescaped(fields[dash + 1]);
    entry.source = unescaped(fields[dash + 2]);
    entry.options = dash + 3 < fields.size() ? fields[dash + 3] : "";
    return entry;
}

int mount_id_at(int dirfd, const char *path, int flags)
{
    struct statx info{};
    if (statx(dirfd, path, flags, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID))
        return 0;
    return static_cast<int>(info.stx_mnt_id);
}

// The overlay writes a backslash before a comma, a colon or a backslash of
// a folder's name, as its options were given.
std::string without_backslashes(const std::string &text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
        plain += text[i] == '\\' && i + 1 < text.size() ? text[++i] : text[i];
    return plain;
}

// A list of lower folders, "a:b", parted at the colons without a backslash
// before them; "::" before a layer of data only.
void add_lower_layers(const std::string &list, std::vector<std::string> &layers)
{
    std::string layer;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ':') {
            if (!layer.empty())
                layers.push_back(without_backslashes(layer));
            layer.clear();
            continue;
        }
        if (list[i] == '\\' && i + 1 < list.size())
            layer += list[i++];
        layer += list[i];
    }
}

} // namespace

std::optional<mount_entry> find_mount(int mount_id, dev_t device)
{
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::optional<mount_entry> entry = parse_line(line);
        if (entry && (mount_id != 0 ? entry->id == mount_id : entry->device == device))
            return entry;
    }
    return std::nullopt;
}

int mount_id_of(const char *path) { return mount_id_at(AT_FDCWD, path, 0); }

int mount_id_of(int fd) { return mount_id_at(fd, "", AT_EMPTY_PATH); }

std::string mount_option(const std::string &options, const std::string &name)
{
    // A comma inside a value is escaped too, so the raw commas part the options.
    std::istringstream in(options);
    for (std::string option; std::getline(in, option, ',');)
        if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 && option[name.size()] == '=')
            return unescaped(option.substr(name.size() + 1));
    return {};
}

std::vector<std::string> overlay_layers(const std::string &options)
{
    std::vector<std::string> layers;
    if (std::string upper = mount_option(options, "upperdir"); !upper.empty())
        layers.push_back(without_backslashes(upper));
    std::istringstream in(options);
    // Mounted through the new mount calls, each layer may have an option of its own.
    for (std::string option; std::getline(in, option, ',');)
        if (option.starts_with("lowerdir=") || option.starts_with("lowerdir+=") || option.starts_with("datadir+="))
            add_lower_layers(unescaped(option.substr(option.find('=') + 1)), layers);
    return layers;
}

std::string name_of_descriptor(int fd)
{
    char name[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), name, sizeof name);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof name || name[0] != '/')
        return {};
    return std::string(name, static_cast<std::size_t>(n));
}

} // namespace linux_layer
