// A recording stand-in for the platform: it keeps every byte the program
// writes and answers keys, numbers and reads from a script.
#pragma once

#include "platform/platform.h"
#include "platform/shared/dos_codes.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

struct fake_read {
    std::uint8_t drive_index;
    std::uint16_t count;
    std::uint16_t first_sector;
    void *buffer;
};

struct fake_platform {
    // What the program wrote.
    std::string screen;         // standard output and console, in program order
    std::string console;        // console output alone
    std::string error_output;   // standard error
    std::vector<std::string> events; // "poll", "read", "print", "key", in order

    // What the program is given.
    std::deque<std::uint8_t> keys;      // read by read_key_echo and read_key; Q when empty
    bool end_key_taken = false;         // the Q after the script has been read
    bool numbers_from_keys = false;     // numeric entries read their line from the keys, up to '\n'
    void (*before_each_key)() = nullptr; // called whenever the program waits for a key with echo
    std::deque<std::string> lines;      // one per numeric entry
    int passes_before_key = 0;          // key_waiting stays false for this many reads
    std::vector<read_outcome> outcomes; // one per pass, cycled; success when empty
    disk_types types = {dos::side0_sectors, dos::side1_sectors}; // what get_disk_types answers
    std::uint16_t default_drive = 1;
    std::set<std::uint16_t> existing_drives = {1, 2};
    bool out_of_memory = false;

    // What the program asked for.
    std::vector<fake_read> reads;
    std::vector<std::uint16_t> set_drive_calls;
    std::vector<std::uint16_t> buffer_sizes;
    int buffers_held = 0;
    int waiting_polls = 0;
};

// A fresh fake for each test.
fake_platform &fake();
void reset_fake();
