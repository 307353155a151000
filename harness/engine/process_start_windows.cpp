/*
 * Switches the three standard streams to binary, then splits the process's wide command line and
 * narrows each part into the returned arguments.
 */
#include "harness/engine/process_start.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "harness/core/wide.hpp"

namespace harness::engine {

std::vector<std::string> start_process(int argc, char** argv) {
    for (const int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);

    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // When the split fails, the arguments come from argv, unconverted.
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace harness::engine
