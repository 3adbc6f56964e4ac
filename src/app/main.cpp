/*
 * Hands the command line and open_program to run, and returns its result.
 */
#include "app/program.hpp"
#include "app/run.hpp"

int main(int argc, char** argv) {
    return sondrel::run(argc, argv, {sondrel::open_program, {}});
}
