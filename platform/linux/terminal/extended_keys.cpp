#include "terminal/extended_keys.h"

namespace linux_layer {

namespace {

// The scan codes a DOS keyboard gives after the 0; F1 to F10 are 59 to 68 in order.
constexpr std::uint8_t up = 72, down = 80, left = 75, right = 77, home = 71, end = 79, page_up = 73,
                       page_down = 81, insert = 82, del = 83, f1 = 59, f6 = 64;

// The bytes of a control sequence (ECMA-48): parameters, intermediates, the final byte.
bool parameter_byte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool intermediate_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

constexpr std::uint16_t largest_parameter = 9999;

// The cursor keys and Home and End by the letter that ends their sequence
// (CSI, SS3, and ESC alone on a VT52); 0 for any other letter.
std::uint8_t cursor_key(unsigned char letter)
{
    switch (letter) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    default: return 0;
    }
}

// F1 to F4 end in P to S after SS3, and after ESC alone on a VT52 (its PF keys).
std::uint8_t pf_key(unsigned char letter)
{
    return letter >= 'P' && letter <= 'S' ? static_cast<std::uint8_t>(f1 + (letter - 'P')) : 0;
}

} // namespace

extended_key_reader::step extended_key_reader::feed(unsigned char byte)
{
    switch (phase_) {
    case phase::escape:
        if (byte == '[') {
            phase_ = phase::csi;
            return step::more;
        }
        if (byte == 'O') {
            phase_ = phase::ss3;
            return step::more;
        }
        // A VT52 knows no Home or End: its keys are the four arrows and PF1 to PF4.
        if (vt52_keys_ && byte >= 'A' && byte <= 'D')
            return named(cursor_key(byte));
        if (vt52_keys_ && pf_key(byte))
            return named(pf_key(byte));
        return step::escape_alone;
    case phase::csi:
        // The Linux console's F1 to F5 are CSI [ and a letter.
        if (byte == '[' && parameters_ == 0 && !odd_parameters_) {
            phase_ = phase::csi_bracket;
            return step::more;
        }
        if (parameter_byte(byte)) {
            take_parameter(byte);
            return step::more;
        }
        if (intermediate_byte(byte)) {
            odd_parameters_ = true;
            return step::more;
        }
        return final_byte(byte) ? finish_csi(byte) : step::cut_before;
    case phase::csi_bracket:
        if (byte >= 'A' && byte <= 'E')
            return named(static_cast<std::uint8_t>(f1 + (byte - 'A')));
        return final_byte(byte) ? step::dropped : step::cut_before;
    case phase::ss3:
        if (parameter_byte(byte)) {
            take_parameter(byte);
            return step::more;
        }
        return final_byte(byte) ? finish_ss3(byte) : step::cut_before;
    }
    return step::dropped;
}

void extended_key_reader::take_parameter(unsigned char byte)
{
    if (parameters_ == 0)
        parameters_ = 1;
    if (byte == ';') {
        if (parameters_ == most_parameters)
            odd_parameters_ = true;
        else
            ++parameters_;
        return;
    }
    if (byte < '0' || byte > '9') {
        // A sub-parameter, or a private marker: a report or a key of some other kind.
        odd_parameters_ = true;
        return;
    }
    std::uint16_t &value = parameter_[parameters_ - 1];
    value = static_cast<std::uint16_t>(value * 10 + (byte - '0'));
    if (value > largest_parameter) {
        value = largest_parameter;
        odd_parameters_ = true;
    }
}

// A key with Shift, Ctrl or Alt carries a modifier parameter above 1.  DOS
// gives most such keys other scan codes, or none, so they name no key here.
extended_key_reader::step extended_key_reader::finish_csi(unsigned char final_byte)
{
    if (final_byte == '~')
        return finish_tilde();
    bool plain = !odd_parameters_ && parameter_[0] <= 1 &&
                 (parameters_ <= 1 || (parameters_ == 2 && parameter_[1] <= 1));
    std::uint8_t key = cursor_key(final_byte);
    return plain && key ? named(key) : step::dropped;
}

// CSI number ~: the editing keys and F1 to F10, by number (1 and 4 from
// VT220s, 7 and 8 from rxvt for Home and End; 16 is no key).
extended_key_reader::step extended_key_reader::finish_tilde()
{
    if (odd_parameters_ || parameters_ == 0 || parameters_ > 2 || (parameters_ == 2 && parameter_[1] > 1))
        return step::dropped;
    std::uint16_t number = parameter_[0];
    switch (number) {
    case 1:
    case 7: return named(home);
    case 2: return named(insert);
    case 3: return named(del);
    case 4:
    case 8: return named(end);
    case 5: return named(page_up);
    case 6: return named(page_down);
    default: break;
    }
    if (number >= 11 && number <= 15)
        return named(static_cast<std::uint8_t>(f1 + (number - 11)));
    if (number >= 17 && number <= 21)
        return named(static_cast<std::uint8_t>(f6 + (number - 17)));
    return step::dropped;
}

extended_key_reader::step extended_key_reader::finish_ss3(unsigned char final_byte)
{
    bool plain = !odd_parameters_;
    for (std::size_t i = 0; i < parameters_; ++i)
        plain = plain && parameter_[i] <= 1;
    std::uint8_t key = cursor_key(final_byte) ? cursor_key(final_byte) : pf_key(final_byte);
    return plain && key ? named(key) : step::dropped;
}

extended_key_reader::step extended_key_reader::named(std::uint8_t scan_code)
{
    scan_code_ = scan_code;
    return step::key;
}

} // namespace linux_layer
