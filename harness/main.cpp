/*
 * Passes the command line and the case table to the runner, whose result becomes the exit status.
 */
#include "cases/case_table.hpp"
#include "harness/engine/runner.hpp"

int main(int argc, char** argv) {
    return harness::engine::run_main(argc, argv, cases::case_table());
}
