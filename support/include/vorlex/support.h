// Path, whole-file and in-place string routines, and the fatal-error exit.
//
// Paths follow the MS-DOS rules: the backslash and the slash both separate, a second character
// ':' makes the first a drive letter, and the extension is the last dot with at most three
// characters after it and no separator. Yes/no routines return 1 or 0, operations 0 or -1.
// None of them prints anything, except fatalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorlex/export.h"

namespace support {

// Copies source into destination with its extension replaced by, or extended with, the given
// text (which carries its own dot); a null extension removes an existing one.
VORLEX_EXPORT std::string& forceExtension(std::string& destination, const char* source,
                                          const char* extension);

// Copies the whole source onto the target opened with mode "wb" (created or emptied) or "ab"
// (appended to, created when missing); 0 when every byte arrived, -1 on any failure.
VORLEX_EXPORT int copyOrAppend(const char* target, const char* source, const char* mode);
VORLEX_EXPORT int copyFile(const char* target, const char* source);
VORLEX_EXPORT int appendFile(const char* target, const char* source);

// The path's directory part, up to its last backslash or, without one, its last slash; ".\"
// for a path without separator. The text lives in one buffer that every call overwrites.
VORLEX_EXPORT const char* pathOfFile(const char* path);

// 1 when the path names an existing file or directory, else 0.
VORLEX_EXPORT int fileExists(const char* path);
// 1 when the path is a directory that can be made current, else 0; the current directory is
// left as it was.
VORLEX_EXPORT int dirExists(const char* path);

// Deletes every file that the pattern matches (read-only, hidden and system files too), but no
// directory and no name beginning with a dot; 0, or -1 at the first delete that fails.
VORLEX_EXPORT int removeFiles(const char* pattern);

// Moves a file: a rename that never replaces an existing target, or, between two drives, a
// copy followed by the deletion of the source; 0 or -1.
VORLEX_EXPORT int moveFile(const char* source, const char* target);

// Total size of the files the pattern matches that are neither hidden, system nor
// directories; a total beyond the 32-bit range stays at its largest value.
VORLEX_EXPORT std::int32_t totalFileSize(const char* pattern);

// Deletes count characters at position, or up to the end; returns the string.
VORLEX_EXPORT char* strDelete(char* string, std::size_t position, std::size_t count);

// Inserts text at position, or at the end when position lies beyond it; the caller provides
// room. Returns the string.
VORLEX_EXPORT char* strInsert(char* string, const char* text, std::size_t position);

// The first character that is not ASCII white space, or null for null.
VORLEX_EXPORT const char* skipSpaces(const char* pointer);
VORLEX_EXPORT char* skipSpaces(char* pointer);

// Replaces every occurrence of token, searching on after each inserted replacement; the caller
// provides room. An empty token changes nothing. Returns the string.
VORLEX_EXPORT char* strReplaceAll(char* string, const char* token, const char* replacement);
// The same on a string that grows as the replacements need.
VORLEX_EXPORT std::string& strReplaceAll(std::string& string, const char* token,
                                         const char* replacement);

// Writes the formatted message to standard output as it stands and ends the program with
// status 1 by the normal exit path.
[[noreturn]] VORLEX_EXPORT void fatalError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace support
