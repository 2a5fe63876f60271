// The inifile command as a routine: reads and edits profile files as its arguments ask.
#pragma once

// Runs the command line argv[0..argc) (argv[0] the program's name) with the process's standard
// streams and returns the exit status: 0 done, 1 a key or section not found, 2 a usage error
// or a failure (each told in one line on standard error). It never ends the process, so that
// it can be called again.
int inifileMain(int argc, char** argv);
