/* Peer: every key of a generated profile read through minIni, one by one: prints the best time
 * of REPEAT loads in nanoseconds and a checksum of the values.
 *
 *   peer_minini_load FILE SECTIONS KEYS REPEAT
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <minIni.h>

static long long nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: peer_minini_load FILE SECTIONS KEYS REPEAT\n");
        return 2;
    }
    int sections = atoi(argv[2]), keys = atoi(argv[3]), repeat = atoi(argv[4]);
    long long best = -1;
    size_t checksum = 0;
    for (int r = 0; r < repeat; ++r) {
        long long start = nowNs();
        checksum = 0;
        for (int s = 0; s < sections; ++s) {
            char section[32];
            snprintf(section, sizeof section, "section%d", s);
            for (int k = 0; k < keys; ++k) {
                char key[32], value[1024];
                snprintf(key, sizeof key, "key%d", k);
                checksum += (size_t)ini_gets(section, key, "", value, (int)sizeof value, argv[1]);
            }
        }
        long long took = nowNs() - start;
        if (best < 0 || took < best)
            best = took;
    }
    printf("%lld %zu\n", best, checksum);
    return 0;
}
