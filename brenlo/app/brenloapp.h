// The program: creates the four windows in order and runs the event loop.
#pragma once

// Returns the program's exit code. Shows a message box and returns 1 when
// start-up fails with an exception.
int RunBrenlo(int argc, char **argv);
