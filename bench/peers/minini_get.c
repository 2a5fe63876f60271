/* Peer: one lookup through minIni, as a whole process, printing the value.
 *
 *   peer_minini_get FILE SECTION KEY
 */
#include <stdio.h>

#include <minIni.h>

int main(int argc, char** argv) {
    char value[1024];
    if (argc != 4) {
        fprintf(stderr, "usage: peer_minini_get FILE SECTION KEY\n");
        return 2;
    }
    if (ini_gets(argv[2], argv[3], "", value, (int)sizeof value, argv[1]) == 0)
        return 1;
    puts(value);
    return 0;
}
