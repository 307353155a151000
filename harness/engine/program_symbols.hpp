#pragma once
// Names for return addresses inside the program's own executable, read from
// its static symbol table on first use. A backtrace is the only user, so a
// run that never prints one never reads the table, and the program needs no
// exported dynamic symbols for it.

#include <string>

namespace harness::engine {

// The raw (mangled) name of the function of the running executable whose
// code holds the return address `address`; empty when the executable's
// symbol table does not cover it (code in a shared library, a stripped
// program, an unreadable executable).
std::string program_function_name(const void* address);

// Whether program_function_name names functions of internal linkage too (it
// reads the executable's full symbol table), not only exported ones.
bool program_symbols_name_local_functions();

}  // namespace harness::engine
