/*
 * Draws the menu, status line and blanked prompt row as VT52 sequences and text on standard
 * output. Values come from the shared state record, so a change shows only once show_status runs
 * again.
 */
#include "screen.h"

#include "platform/platform.h"
#include "test_state.h"

void clear_screen()
{
    // Straight to the console, like the outcome line: the console is what gets cleared.
    console_out('\033');
    console_out('E');
}

void move_cursor(std::int8_t row, std::int8_t col)
{
    // Keeps both coordinate bytes within 32 to 111; row 6, column 1 goes out as 37 and 32.
    if (row < 1 || row > screen_rows || col < 1 || col > screen_columns) {
        stdout_print("Value out of range\n");
        return;
    }
    // VT52 direct cursor address: each coordinate as 32 plus its 0-based value.
    stdout_print("\033Y%c%c", 31 + row, 31 + col);
}

void show_menu()
{
    move_cursor(1, 1);
    stdout_print("\t\t    KORVANDEL v1.2 \n\n");
    stdout_print("\t\t        Disk drive tester: continuous sector read\n");
    stdout_print("\t\tReads sectors only; nothing is ever written to the disk.\n\n\n");
    stdout_print("\n\n\t\t (0) - Select Side 0 (Single Sided Floppy) \n");
    stdout_print("\t\t (1) - Select Side 1 (Double Sided Floppy) \n");
    stdout_print("\t\t (A) - Select Drive A: \n");
    stdout_print("\t\t (B) - Select Drive B: \n");
    stdout_print("\t\t (S) - Start Physical Sector Number \n");
    stdout_print("\t\t (N) - Enter Number Of Sectors To Read\n");
    stdout_print("\t\t (R) - Read Sector(s) Continously \n\n");
    stdout_print("\t\t (Q) - Quit \n\n");
    // The menu text leaves row 6 empty for this line.
    show_status();
}

void show_status()
{
    move_cursor(status_row, 1);
    // Drive 2 gives 66, 'B'. The trailing blanks wipe what a longer earlier line left, as when
    // sector 1223 becomes 0.
    stdout_print("\r    Test Drive = %c  Sector = %d    Side = %d   Number Sectors To Read = %d       ",
                 64 + state.test_drive, state.start_sector, state.side, state.sector_count);
    move_cursor(prompt_row, 1);
}

void clear_prompt_line()
{
    static const char blank[] = "                                                       ";
    static_assert(sizeof blank - 1 == prompt_columns);
    move_cursor(prompt_row, 1);
    // Leaves the cursor after the blanks, so prompts begin with "\r".
    stdout_print(blank);
}
