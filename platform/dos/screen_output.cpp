// Most DOS machines are PC compatibles whose console knows neither ESC E nor
// ESC Y.  While standard output is the console, those two sequences are
// carried out here through the BIOS; every other byte goes on to DOS.
// Redirected, the bytes go out unchanged.
#include "screen_output.h"

#include "dos_calls.h"
#include "format.h"
#include "platform/platform.h"
#include "platform/shared/vt52_parser.h"

namespace {

bool to_console = false;
vt52_parser parser; // one screen, so one parser for standard output and console alike

constexpr std::uint8_t screen_rows = 25, screen_columns = 80;
constexpr std::uint8_t normal_attribute = 0x07;

std::uint8_t video_page()
{
    dos::registers r;
    r.ax = 0x0F00;
    dos::int10(r);
    return static_cast<std::uint8_t>(r.bx >> 8);
}

void bios_move(std::uint8_t row, std::uint8_t col)
{
    dos::registers r;
    r.ax = 0x0200;
    r.bx = static_cast<std::uint16_t>(video_page() << 8);
    r.dx = static_cast<std::uint16_t>(((row - 1) << 8) | (col - 1));
    dos::int10(r);
}

void bios_clear()
{
    dos::registers r;
    r.ax = 0x0600; // scroll the whole window up: blank it
    r.bx = normal_attribute << 8;
    r.cx = 0;
    r.dx = ((screen_rows - 1) << 8) | (screen_columns - 1);
    dos::int10(r);
    bios_move(1, 1);
}

// Text through a DOS handle.  A "\n" goes out as CR LF, as the C library's
// text mode writes it: a DOS console's line feed alone would not return to
// column 1.
void write_text(std::uint16_t handle, const char *bytes, std::uint16_t length)
{
    char text[2 * format_buffer_size];
    std::uint16_t n = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        if (n + 2u > sizeof text) {
            dos::write_handle(handle, text, n);
            n = 0;
        }
        if (bytes[i] == '\n')
            text[n++] = '\r';
        text[n++] = bytes[i];
    }
    dos::write_handle(handle, text, n);
}

// Where plain bytes go: standard output, or the console through function 06h.
void pass_on(const char *bytes, std::uint16_t length, bool console)
{
    if (!console) {
        write_text(dos::stdout_handle, bytes, length);
        return;
    }
    for (std::uint16_t i = 0; i < length; ++i) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '\n')
            dos::function_al(0x06, '\r');
        if (byte != 0xFF) // DL = FFh would ask for input instead
            dos::function_al(0x06, byte);
    }
}

void put_screen(const char *bytes, std::uint16_t length, bool console)
{
    if (!to_console) {
        pass_on(bytes, length, console);
        return;
    }
    // Plain runs go on in one call; the two sequences become BIOS calls.
    char run[format_buffer_size];
    std::uint16_t held = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        vt52_event event = parser.feed(static_cast<unsigned char>(bytes[i]));
        if (event.kind == vt52_event::bytes) {
            for (unsigned k = 0; k < event.count && held < sizeof run; ++k)
                run[held++] = static_cast<char>(event.raw[k]);
            continue;
        }
        if (event.kind == vt52_event::none)
            continue;
        pass_on(run, held, console);
        held = 0;
        if (event.kind == vt52_event::clear)
            bios_clear();
        else
            bios_move(event.row, event.col);
    }
    pass_on(run, held, console);
}

void print_screen(bool console, const char *format, va_list args)
{
    char text[format_buffer_size];
    std::uint16_t length = format_text(text, sizeof text, format, args);
    put_screen(text, length, console);
}

} // namespace

namespace dos {

void start_screen_output()
{
    std::uint16_t info = device_info(stdout_handle);
    to_console = (info & is_device) && (info & is_console_output);
}

void echo_key(char key) { put_screen(&key, 1, false); }

} // namespace dos

void console_out(char ch) { put_screen(&ch, 1, true); }

void console_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_screen(true, format, args);
    va_end(args);
}

void stdout_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_screen(false, format, args);
    va_end(args);
}

void stderr_print(const char *format, ...)
{
    char text[format_buffer_size];
    va_list args;
    va_start(args, format);
    std::uint16_t length = format_text(text, sizeof text, format, args);
    va_end(args);
    write_text(dos::stderr_handle, text, length);
}
