// The compiler may turn a structure copy or clear into these calls, even in
// freestanding code; there is no C library to provide them.
#include <cstddef>

extern "C" {

void *memset(void *dest, int value, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    while (n--)
        *d++ = static_cast<unsigned char>(value);
    return dest;
}

void *memcpy(void *dest, const void *src, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    while (n--)
        *d++ = *s++;
    return dest;
}

void *memmove(void *dest, const void *src, std::size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    if (d < s)
        while (n--)
            *d++ = *s++;
    else
        while (n--)
            d[n] = s[n];
    return dest;
}

int memcmp(const void *a, const void *b, std::size_t n)
{
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    for (; n--; ++x, ++y)
        if (*x != *y)
            return *x - *y;
    return 0;
}
}
