/*
 * Writes a scan map as lines of text and reads such text back into the same structure. The writers
 * fill a report_text that the caller provides, and format_map joins their output into one string.
 * parse_scan_map goes line by line through three stages: the format line, the headers in a fixed
 * order, and the extents, which must follow one another without a gap. The optional lines for the
 * drive and the tracks each have one place in that order. Writer and parser share no table of the
 * layout, so a change to one needs the same change to the other.
 */
#include "reports/scan_map.h"

#include "text/decimal.h"

#include <charconv>

namespace linux_layer {

namespace {

// The keys, in the order a map holds them.
constexpr const char *header_keys[] = {"range", "medium", "geometry", "serial", "sector0", "passes", "done", "pass"};

// Goes from the top four bits down to the lowest and keeps leading zeros, so the result always has
// the 16 digits that hex_number demands.
void hex16(std::uint64_t value, report_text &text)
{
    constexpr char digits[] = "0123456789abcdef";
    for (int shift = 60; shift >= 0; shift -= 4)
        text.add(digits[(value >> shift) & 0xF]);
}

// Serials come from sysfs: kept to one line of printable ASCII.
void serial_text(const std::string &serial, report_text &text)
{
    // Replaced characters do not come back on reading: "AB 12" is written, and read again, as
    // "AB_12". A serial must go through the same replacement before it can be compared with one
    // from a map.
    for (char ch : serial)
        text.add(ch > ' ' && ch < 0x7F ? ch : '_');
}

// A path kept to one word of printable ASCII: every other byte, the space
// and '%' as %XX, so that no name can break the line.
void drive_text(const std::string &path, report_text &text)
{
    constexpr char digits[] = "0123456789ABCDEF";
    for (char ch : path) {
        // Without the cast, a byte from 0x80 up could be negative and index outside `digits`. A
        // space is written as %20 and '%' itself as %25.
        auto byte = static_cast<unsigned char>(ch);
        if (byte > ' ' && byte < 0x7F && byte != '%')
            text.add(ch);
        else
            text.add('%').add(digits[byte >> 4]).add(digits[byte & 0xF]);
    }
}

int hex_digit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// The path back from drive_text's form; none for a bad escape, a raw byte
// outside printable ASCII or an empty path.
std::optional<std::string> drive_path_of(std::string_view value)
{
    std::string path;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto byte = static_cast<unsigned char>(value[i]);
        if (byte <= ' ' || byte >= 0x7F)
            return std::nullopt;
        if (byte != '%') {
            path += value[i];
            continue;
        }
        // Both digits must lie inside the value, so a '%' among the last two characters is
        // refused. "%2F" gives 2 * 16 + 15 = 47, the slash.
        int high = i + 2 < value.size() ? hex_digit(value[i + 1]) : -1;
        // A bad first digit is passed on as -1, so the one test of `low` covers both digits.
        int low = high < 0 ? -1 : hex_digit(value[i + 2]);
        if (low < 0)
            return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // "%00" decodes to a NUL byte, which would end the path early wherever it is used as a C
    // string.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// Splits off the next space-separated word of `rest`.
std::string_view word(std::string_view &rest)
{
    // Without a space the whole text is the word and `rest` becomes empty. Two spaces in a row
    // give an empty word between them.
    std::size_t space = rest.find(' ');
    std::string_view taken = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return taken;
}

// The word is taken off `rest` even when it is no number, so callers can take all their fields
// first and test them together.
std::optional<std::uint64_t> number(std::string_view &rest) { return parse_decimal(word(rest), 0, UINT64_MAX); }

std::optional<std::uint64_t> hex_number(std::string_view text)
{
    std::uint64_t value = 0;
    if (text.size() != 16)
        return std::nullopt;
    // from_chars stops at the first character that is no hex digit and reports no error for it, so
    // the end must be compared as well: "12g" would otherwise pass as 0x12.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One header value into the map; false when it is not one.
bool take_value(scan_map &map, int key, std::string_view value)
{
    std::string_view rest = value;
    // The case numbers are positions in header_keys, so a key added, removed or moved there needs
    // the same change here.
    switch (key) {
    case 0: {
        // Declarators in one declaration are initialized from left to right, which gives the first
        // word to `first` and the second to `count`.
        std::optional<std::uint64_t> first = number(rest), count = number(rest);
        // The last test catches a sum that wraps past 64 bits. parse_scan_map adds the two again
        // later and relies on this.
        if (!first || !count || !rest.empty() || *count == 0 || *first + *count < *first)
            return false;
        map.first = *first;
        map.count = *count;
        return true;
    }
    case 1: {
        std::optional<std::uint64_t> sectors = number(rest);
        map.medium.sectors = sectors.value_or(0);
        return sectors && rest.empty();
    }
    case 2: {
        // "none" leaves the shape at its default value, and the line still counts as read.
        if (value == "none")
            return true;
        std::optional<geometry> shape = parse_geometry(std::string(value));
        if (shape)
            map.medium.shape = *shape;
        return shape.has_value();
    }
    case 3:
        // format_map_header writes the serial as one word, so a space inside the value means a
        // damaged line.
        if (value.empty() || value.find(' ') != std::string_view::npos)
            return false;
        if (value != "none")
            map.medium.serial = value;
        return true;
    case 4:
        if (value == "none")
            return true;
        map.medium.sector0 = hex_number(value);
        return map.medium.sector0.has_value();
    case 5:
        if (value == "none")
            return true;
        // A limit of 0 passes is refused; having no limit is written as "none" and leaves `passes`
        // empty.
        map.passes = parse_decimal(value, 1, UINT64_MAX);
        return map.passes.has_value();
    case 6: {
        std::optional<std::uint64_t> done = number(rest);
        map.done = done.value_or(0);
        return done && rest.empty();
    }
    case 7: {
        std::optional<std::uint64_t> pass = number(rest), next = number(rest);
        // Passes count from 1, so 0 is refused. `next` is held against the range only at the end
        // of parse_scan_map.
        if (!pass || !next || !rest.empty() || *pass == 0)
            return false;
        map.pass = *pass;
        map.next = *next;
        return true;
    }
    }
    return false;
}

// "LIST HEAD": the cylinders, and both heads or one.
bool take_tracks(scan_map &map, std::string_view value)
{
    // The head is the word after the last space: "0,40-79 1" splits into the list "0,40-79" and
    // head 1.
    std::size_t space = value.rfind(' ');
    if (space == std::string_view::npos)
        return false;
    std::string_view head = value.substr(space + 1);
    if (head != "both" && head != "0" && head != "1")
        return false;
    parsed_track_list parsed = parse_track_list(value.substr(0, space));
    if (parsed.trouble)
        return false;
    // One digit is left when it is not "both", as the test above allows no other word. A head of
    // -1 means both.
    parsed.list.head = head == "both" ? -1 : head[0] - '0';
    map.tracks = std::move(parsed.list);
    return true;
}

bool take_extent(std::string_view line, scan_extent &extent)
{
    std::string_view rest = line;
    // The fields are taken in the order format_extent writes them. "100 20 5 1 0 - 0" means
    // sectors 100 to 119, read by 5 passes, 1 of them soft, with no failure.
    std::optional<std::uint64_t> first = number(rest), count = number(rest), read = number(rest),
                                 soft = number(rest), failed = number(rest);
    // The code stays a plain word at first, because "-" is valid here and is not a number.
    std::string_view code = word(rest);
    std::optional<std::uint64_t> unknown = number(rest);
    if (!first || !count || !read || !soft || !failed || !unknown || !rest.empty() || *count == 0)
        return false;
    // "-" leaves last_code empty too, so the next test looks at the word again to tell it from a
    // code that did not parse.
    std::optional<std::uint64_t> last_code = code == "-" ? std::optional<std::uint64_t>{} : parse_decimal(code, 0, 255);
    if (code != "-" && !last_code)
        return false;
    extent = {*first, *count, *read, *soft, *failed, last_code ? static_cast<std::int32_t>(*last_code) : -1, *unknown};
    return true;
}

} // namespace

// The order of the lines is the one parse_scan_map insists on: the drive directly after the range,
// the tracks after the pass.
void format_map_header(const scan_map &map, report_text &text)
{
    text.add(scan_map_first_line).add('\n');
    text.add("range: ").number(map.first).add(' ').number(map.count).add('\n');
    if (!map.drive.empty()) {
        text.add("drive: ");
        drive_text(map.drive, text);
        text.add('\n');
    }
    text.add("medium: ").number(map.medium.sectors).add('\n');
    text.add("geometry: ");
    if (map.medium.shape.known())
        text.number(map.medium.shape.cylinders).add('x').number(map.medium.shape.heads).add('x')
            .number(map.medium.shape.sectors);
    else
        text.add("none");
    text.add("\nserial: ");
    if (map.medium.serial.empty())
        text.add("none");
    else
        serial_text(map.medium.serial, text);
    text.add("\nsector0: ");
    if (map.medium.sector0)
        hex16(*map.medium.sector0, text);
    else
        text.add("none");
    text.add("\npasses: ");
    if (map.passes)
        text.number(*map.passes);
    else
        text.add("none");
    text.add("\ndone: ").number(map.done).add('\n');
    text.add("pass: ").number(map.pass).add(' ').number(map.next).add('\n');
    if (map.tracks) {
        text.add("tracks: ");
        format_cylinders(*map.tracks, text);
        if (map.tracks->head < 0)
            text.add(" both\n");
        else
            text.add(' ').number(static_cast<std::uint64_t>(map.tracks->head)).add('\n');
    }
}

void format_extent(const scan_extent &extent, report_text &text)
{
    text.number(extent.first).add(' ').number(extent.count).add(' ').number(extent.read).add(' ');
    text.number(extent.soft).add(' ').number(extent.failed).add(' ');
    if (extent.last_code < 0)
        text.add('-');
    else
        text.number(static_cast<std::uint64_t>(extent.last_code));
    text.add(' ').number(extent.unknown).add('\n');
}

std::string format_map(const scan_map &map)
{
    // Room for the header with its serial, its drive, a byte up to three
    // characters, and its list of tracks, a cylinder up to six.
    std::vector<char> buffer(2048 + map.medium.serial.size() + 3 * map.drive.size() +
                             (map.tracks ? 6 * map.tracks->cylinders.size() : 0));
    report_text text(buffer.data(), buffer.size());
    format_map_header(map, text);
    std::string whole(text.data(), text.size());
    for (const scan_extent &extent : map.extents) {
        // The buffer that held the header serves again for each extent, so its size does not
        // depend on how many extents there are.
        text.clear();
        format_extent(extent, text);
        whole.append(text.data(), text.size());
    }
    return whole;
}

// Stops at the first trouble and then returns an empty map with the message, so a caller does not
// get a half-filled one.
parsed_scan_map parse_scan_map(std::string_view text)
{
    parsed_scan_map parsed;
    scan_map &map = parsed.map;
    std::size_t line_number = 0;
    std::size_t key = 0;
    std::uint64_t covered = 0; // sectors of the range the extents cover so far
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        // The last line needs its newline too, which is how a file cut off in the middle of a line
        // is noticed.
        if (newline == std::string_view::npos)
            return {{}, "the map ends in the middle of a line"};
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++line_number;
        std::string where = " at line " + std::to_string(line_number);
        if (line_number == 1) {
            if (line == scan_map_first_line)
                continue;
            // The digit decides between the two messages: "cf map 2" is a newer format, "cf map x"
            // is no cf map. At most 40 characters of the line are quoted.
            if (line.starts_with("cf map ") && line.size() > 7 && line[7] >= '1' && line[7] <= '9')
                return {{}, "a map of a newer format (" + std::string(line.substr(0, 40)) + ") than this cf reads"};
            return {{}, "not a cf map (its first line is not '" + std::string(scan_map_first_line) + "')"};
        }
        // A key of 1 means that the range has been read and the medium is due. A second drive line
        // fails the last test, since drive_path_of gives no empty path, and is then refused as a
        // malformed medium line.
        if (key == 1 && line.starts_with("drive: ") && map.drive.empty()) {
            std::optional<std::string> path = drive_path_of(line.substr(7));
            if (!path)
                return {{}, "a malformed line" + where + " (wanted 'drive: PATH', its bytes outside printable "
                                                           "ASCII as %XX)"};
            map.drive = std::move(*path);
            continue;
        }
        // `key` moves on by one for each header accepted, so a missing, repeated or misplaced
        // header is refused at the line where it shows.
        if (key < std::size(header_keys)) {
            std::string_view name = header_keys[key];
            if (!line.starts_with(name) || line.substr(name.size(), 2) != ": " ||
                !take_value(map, static_cast<int>(key), line.substr(name.size() + 2)))
                return {{}, "a malformed line" + where + " (wanted '" + std::string(name) + ": ...')"};
            ++key;
            continue;
        }
        // Accepted once and only before the first extent. Anywhere later the line falls through to
        // the extent check and fails there, as it does not start with a digit.
        if (line.starts_with("tracks: ") && !map.tracks && map.extents.empty()) {
            if (!take_tracks(map, line.substr(8)))
                return {{}, "a malformed line" + where + " (wanted 'tracks: LIST HEAD')"};
            continue;
        }
        scan_extent extent;
        if (line.empty() || line[0] < '0' || line[0] > '9' || !take_extent(line, extent))
            return {{}, "a malformed extent" + where};
        // For the range "100 20", an extent of 5 sectors at 100 must be followed by one that
        // starts at 105.
        if (extent.first != map.first + covered)
            return {{}, "an extent that overlaps or leaves a gap" + where};
        // `covered` never exceeds map.count, so the subtraction cannot wrap, whereas adding
        // extent.count first could.
        if (extent.count > map.count - covered)
            return {{}, "an extent past the end of the range" + where};
        covered += extent.count;
        map.extents.push_back(extent);
    }
    if (line_number == 0)
        return {{}, "not a cf map (it is empty)"};
    // Reached when the text ends within the headers; `key` then points at the first one not seen.
    if (key < std::size(header_keys))
        return {{}, std::string("the map lacks its '") + header_keys[key] + ":' line"};
    if (covered != map.count)
        return {{}, "the extents do not cover the range"};
    // A `next` equal to the end of the range is allowed: the pass has no sector left to read.
    if (map.first + map.count > map.medium.sectors || map.next < map.first || map.next > map.first + map.count)
        return {{}, "a range or position outside the medium"};
    return parsed;
}

std::optional<std::uint64_t> sector0_hash(const char *sector, std::size_t bytes)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    bool zeros = true;
    for (std::size_t i = 0; i < bytes; ++i) {
        zeros = zeros && sector[i] == 0;
        // The cast keeps a byte from 0x80 up from being sign-extended into the upper bits, which
        // would change the hash. Hashes are compared across runs through the map, so this step
        // must stay as it is.
        hash = (hash ^ static_cast<unsigned char>(sector[i])) * 0x100000001B3ull;
    }
    // A length of 0 also ends here, as no byte has cleared the flag.
    if (zeros)
        return std::nullopt;
    return hash;
}

} // namespace linux_layer
