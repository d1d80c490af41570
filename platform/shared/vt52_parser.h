// Recognises the two VT52 sequences the program sends, ESC E and ESC Y row col,
// one byte at a time, so that a sequence split across writes is still seen
// whole.  Each platform carries them out its own way: ANSI sequences on Linux
// terminals, BIOS video calls on a DOS console.  Freestanding: no library.
#pragma once

struct vt52_event {
    enum kind_type : unsigned char { none, bytes, clear, move } kind = none;
    unsigned char row = 0, col = 0; // 1-based, for move
    unsigned char count = 0;        // for bytes: how many of raw to pass on unchanged
    unsigned char raw[4] = {};
};

class vt52_parser {
public:
    vt52_event feed(unsigned char byte)
    {
        vt52_event event;
        switch (phase_) {
        case phase::text:
            if (byte == escape)
                phase_ = phase::escape;
            else
                pass(event, byte);
            break;
        case phase::escape:
            if (byte == 'E') {
                event.kind = vt52_event::clear;
                phase_ = phase::text;
            } else if (byte == 'Y') {
                phase_ = phase::row;
            } else {
                // Not ours: the escape and its byte go on as they came; a
                // second escape may begin a sequence of its own.
                pass(event, escape);
                if (byte != escape) {
                    pass(event, byte);
                    phase_ = phase::text;
                }
            }
            break;
        case phase::row:
            row_ = byte;
            phase_ = phase::column;
            break;
        case phase::column:
            if (row_ >= 32 && byte >= 32) {
                event.kind = vt52_event::move;
                event.row = static_cast<unsigned char>(row_ - 31);
                event.col = static_cast<unsigned char>(byte - 31);
            } else {
                // No position a VT52 could address: the bytes go on raw.
                pass(event, escape);
                pass(event, 'Y');
                pass(event, row_);
                pass(event, byte);
            }
            phase_ = phase::text;
            break;
        }
        return event;
    }

    // The bytes of a sequence begun but never finished, given back raw.
    vt52_event flush()
    {
        vt52_event event;
        if (phase_ != phase::text)
            pass(event, escape);
        if (phase_ == phase::row || phase_ == phase::column)
            pass(event, 'Y');
        if (phase_ == phase::column)
            pass(event, row_);
        phase_ = phase::text;
        return event;
    }

private:
    static constexpr unsigned char escape = 033;

    static void pass(vt52_event &event, unsigned char byte)
    {
        event.kind = vt52_event::bytes;
        event.raw[event.count++] = byte;
    }

    enum class phase : unsigned char { text, escape, row, column };
    phase phase_ = phase::text;
    unsigned char row_ = 0;
};
