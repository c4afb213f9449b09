#ifndef SUPPORT_FAULT_H
#define SUPPORT_FAULT_H

#include <string>
#include <utility>

// A fault that a library function met and returns for the program to
// report: the line the program prints before it stops. Empty when all went
// well, so that `if (fault f = step()) ...` reads as "if the step failed".
struct [[nodiscard]] fault {
    std::string message;
    // The message is printed exactly as it stands, newline included: it may
    // continue a line the program left unfinished.
    bool asIs = false;

    fault() = default;
    explicit fault(std::string text, bool printedAsIs = false) : message(std::move(text)), asIs(printedAsIs) {}
    explicit operator bool() const { return !message.empty(); }
};

#endif
