#include "harness/engine/stdio_capture.hpp"

namespace harness::engine {

// The Windows C runtime has no way to make a FILE whose writes call back into
// the program (no fopencookie or funopen), so printf and friends stay
// uncaptured there; std::cout, std::cerr and the wide streams are captured as
// everywhere else.
void route_stdio_through_capture() {}

}  // namespace harness::engine
