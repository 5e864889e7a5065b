// The program: creates the four windows in order and runs the event loop.
#pragma once

// Returns the program's exit code. Shows a message box and returns 1 when
// start-up fails with an exception.
int RunBrenlo(int argc, char **argv);

// One line per log message: time, category, level, message. Warnings and
// above are shown by default (on standard error); QT_LOGGING_RULES raises the
// detail.
void InstallLogFormat();
// Debug detail for all of the program's categories (--verbose).
void EnableVerboseLogging();
