// Copies one file onto another with copyFile, for timing beside cp.
#include <cstdio>

#include "vorlex/support.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_copy TARGET SOURCE\n");
        return 2;
    }
    return support::copyFile(argv[1], argv[2]) == 0 ? 0 : 1;
}
