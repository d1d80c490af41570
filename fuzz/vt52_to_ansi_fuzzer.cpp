// The VT52-to-ANSI translation on any bytes, split anywhere: it must not
// crash, and a terminal shown its output must show what a VT52 shows for the
// input.
#include "support/screen_model.h"
#include "terminal/vt52_to_ansi.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t cut = data[0] % size; // where one write ends and the next begins
    std::string in(reinterpret_cast<const char *>(data + 1), size - 1);
    cut = cut < in.size() ? cut : in.size();

    linux_layer::vt52_to_ansi translator;
    std::string out(linux_layer::vt52_to_ansi::max_output(in.size()), '\0');
    std::size_t n = translator.translate(in.data(), cut, out.data());
    n += translator.translate(in.data() + cut, in.size() - cut, out.data() + n);
    if (n > out.size())
        std::abort();
    out.resize(n);

    screen_model vt52, ansi;
    vt52.feed(in);
    ansi.feed(out);
    if (vt52.dump() != ansi.dump() || vt52.cursor_row() != ansi.cursor_row() ||
        vt52.cursor_column() != ansi.cursor_column())
        std::abort();
    return 0;
}
