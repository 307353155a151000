#include "cases/case_table.hpp"
#include "harness/runner.hpp"

int main(int argc, char** argv) {
    return harness::run_main(argc, argv, cases::case_table());
}
