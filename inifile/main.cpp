// inifile: reads and edits profile files from the command line (see command.h).
#include "command.h"

int main(int argc, char** argv) { return inifileMain(argc, argv); }
