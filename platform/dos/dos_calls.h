// The DOS and BIOS interrupts, one thin call each.  Real mode, one segment:
// every pointer is an offset into DS.
#pragma once

#include <cstdint>

namespace dos {

struct registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// INT 21h; true when DOS set the carry flag.
inline bool int21(registers &r)
{
    bool carry;
    asm volatile("int $0x21" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry) : : "memory");
    return carry;
}

// INT 10h, the BIOS video services.
inline void int10(registers &r)
{
    asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory", "cc", "esi", "edi");
}

inline std::uint8_t function_al(std::uint8_t function, std::uint8_t dl = 0)
{
    registers r;
    r.ax = static_cast<std::uint16_t>(function << 8);
    r.dx = dl;
    int21(r);
    return static_cast<std::uint8_t>(r.ax);
}

// INT 21h function 49h needs the block in ES.
inline void free_segment(std::uint16_t segment)
{
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmov %[segment], %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : [segment] "r"(segment)
                 : "memory", "cc");
}

constexpr std::uint16_t stdin_handle = 0;
constexpr std::uint16_t stdout_handle = 1;
constexpr std::uint16_t stderr_handle = 2;

// Writes through a DOS handle (function 40h).
inline void write_handle(std::uint16_t handle, const char *bytes, std::uint16_t length)
{
    while (length > 0) {
        registers r;
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = length;
        r.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes));
        if (int21(r) || r.ax == 0)
            return; // a full disk or a closed handle: nothing more can go out
        bytes += r.ax;
        length = static_cast<std::uint16_t>(length - r.ax);
    }
}

// The device information word of a handle (IOCTL function 4400h).
inline std::uint16_t device_info(std::uint16_t handle)
{
    registers r;
    r.ax = 0x4400;
    r.bx = handle;
    return int21(r) ? 0 : r.dx;
}

constexpr std::uint16_t is_device = 0x80;
constexpr std::uint16_t is_console_input = 0x01;
constexpr std::uint16_t is_console_output = 0x02;

} // namespace dos

extern "C" std::uint32_t dos_absolute_read(std::uint32_t drive, std::uint32_t count, std::uint32_t first,
                                           std::uint32_t segment);
