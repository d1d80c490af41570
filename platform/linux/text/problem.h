// Done, or why not: the one form in which the Linux layer says that a step
// failed.  A read's failure is not one: it is a DOS code in its outcome.
#pragma once

#include <string>
#include <utility>

namespace linux_layer {

// Why a step could not be done, as one line for the user without "cf: ";
// empty when it was done.  True when there is a problem, so that
// `if (problem p = step()) ...` reads as it means.
struct [[nodiscard]] problem {
    std::string why;

    problem() = default;
    problem(std::string reason) : why(std::move(reason)) {}
    problem(const char *reason) : why(reason) {}

    explicit operator bool() const { return !why.empty(); }
};

} // namespace linux_layer
