// The change watch on Windows: none is kept, so callers check the file's identity and status
// themselves at each use (a directory change notification cannot tell cheaply enough which
// entry changed).
#include "no_watch.h"
