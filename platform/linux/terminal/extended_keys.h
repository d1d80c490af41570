// The keys a terminal sends as escape sequences (the arrows, Home, End, the
// function keys), recognised as the DOS extended keys they are: a DOS
// keyboard gives such a key as two codes, 0 and its scan code, and so the
// program must meet it here.  One byte at a time, after the ESC that begins
// the sequence; no reading, no clock: the keyboard feeds it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linux_layer {

class extended_key_reader {
public:
    // `vt52_keys`: the terminal is a VT52 (or a terminal in its VT52 mode),
    // whose keys are ESC and one letter, beside the CSI and SS3 sequences of
    // ANSI terminals that are recognised always.
    explicit extended_key_reader(bool vt52_keys) : vt52_keys_(vt52_keys) {}

    enum class step : unsigned char {
        more,          // the byte belongs to the sequence; another must follow
        key,           // the sequence is whole and names the key of scan_code()
        dropped,       // the sequence is whole and names no key it knows: none at all
        cut_before,    // the byte cannot go on the sequence: the sequence is dropped, the byte is a key of its own
        escape_alone,  // the byte begins no sequence: the ESC is a key of its own, and so is the byte
    };

    // The next byte after the ESC.
    step feed(unsigned char byte);

    // No further byte came in time, or the input ended: a lone ESC is a key
    // of its own, a sequence begun is dropped.
    step cut_off() const { return phase_ == phase::escape ? step::escape_alone : step::dropped; }

    // The DOS scan code of the key, after step::key.
    std::uint8_t scan_code() const { return scan_code_; }

private:
    void take_parameter(unsigned char byte);
    step finish_csi(unsigned char final_byte);
    step finish_tilde();
    step finish_ss3(unsigned char final_byte);
    step named(std::uint8_t scan_code);

    enum class phase : unsigned char { escape, csi, csi_bracket, ss3 } phase_ = phase::escape;
    bool vt52_keys_;
    // The numeric parameters, as far as they are numbers at all: "1;5" is 1 and 5.
    static constexpr std::size_t most_parameters = 4;
    std::uint16_t parameter_[most_parameters] = {};
    std::size_t parameters_ = 0; // how many have begun
    bool odd_parameters_ = false; // a private marker, an intermediate byte, too many or too large
    std::uint8_t scan_code_ = 0;
};

} // namespace linux_layer
