/*
 * Entry point: hands the arguments to RunBrenlo and returns its exit code.
 */
#include "brenloapp.h"

int main(int argc, char **argv) { return RunBrenlo(argc, argv); }
