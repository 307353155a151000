/*
 * Passes text to std::cerr as one unformatted write.
 */
#include "harness/core/standard_error.hpp"

#include <iostream>

namespace harness {

void write_stderr(std::string_view text) {
    // Uses the explicit length, so `text` needs no terminating null.
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

}  // namespace harness
