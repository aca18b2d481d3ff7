// File names, directories, configuration-tree paths and history lists (part of unit Utils;
// include "util/Utils.h"). File paths use "/" as separator. Only CreateFileWithBackup throws;
// every other function reports failure through its result. UI thread only.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "util/cv32utilcore_export.h"

namespace Utils {

// Longest file name the backup helpers produce (the ".BAK" included).
inline constexpr size_t kMaxBackupPath = 260;

// Replaces the two-character directory macros of `s`: "$$" gives "$", "$E" the program
// directory, "$D", "$H", "$I", "$M", "$P" and "$T" the directories named by the values
// "Database", "Help", "InfoFiles", "Macros", "Plugin" and "Templates" of the machine-wide
// subkey "Dirs" (read on every call), or when a value is missing or empty the program
// directory followed by "/DATA", "/HELP", "/INFO", "/MACROS", nothing, "/TEMPLATES". The
// letter after "$" is matched without regard to case; any other pair is copied unchanged, as
// is a "$" at the end. Directories carry no trailing "/", so callers write "$H/CV32.CHM".
// Inserted text is not scanned again.
CV32UTILCORE_EXPORT std::string ExpandPath(const std::string& s);

// The backup name of a file: a tail of at most four characters that starts at the last "."
// of the whole name (directories included) is replaced by ".BAK", otherwise ".BAK" is
// appended. "PROJ.CVC" gives "PROJ.BAK", "notes.text" "notes.text.BAK". The result never
// exceeds kMaxBackupPath characters: a longer one keeps as much of the front of the name
// as fits (cut at a UTF-8 character boundary) and still ends in ".BAK".
CV32UTILCORE_EXPORT std::string MakeBackupFileName(const std::string& name);

// Deletes any file of the backup name, then renames `name` to it. Returns the rename's
// success, or true when `name` does not exist. A name that is its own backup name (such as
// "X.BAK") or an empty name is left alone (true), a name holding a NUL byte is refused
// (false); directories are never deleted.
CV32UTILCORE_EXPORT bool MakeBackupFile(const std::string& name);

// Makes the backup as MakeBackupFile does (ignoring failures), then opens `file` (closed
// first if open) on `name`, created empty for writing. Throws EInOutError naming the file
// and the system's reason when the file cannot be created; `file` is then closed.
CV32UTILCORE_EXPORT void CreateFileWithBackup(std::ofstream& file, const std::string& name);

// Creates a new, empty file "CV<hex>.TMP" in `dir` (empty: $TMPDIR, else /tmp) without
// ever reusing an existing file, and returns its full name (at most 511 characters). The
// file gets mode 0666 less the umask, since callers rename it into place as a user's
// document. Returns "" when no file can be created there.
CV32UTILCORE_EXPORT std::string GetTemporaryFile(const std::string& dir);

// As GetTemporaryFile in the current directory, with the first three characters of
// GlobalState->GetTempfilePrefix() (a "/" or NUL in them dropped) instead of "CV". Returns
// the name relative to the current directory, or "" on failure.
CV32UTILCORE_EXPORT std::string GenerateRandomFileName();

// The process's current directory; "" when it cannot be read or is longer than 499
// characters.
CV32UTILCORE_EXPORT std::string GetCurrentDir();

// MangleIdentifier(name), or the first of its forms with "_1", "_2", ... appended that
// `sortedList` does not hold (ignoring ASCII case). The result is inserted into the list at
// its sorted place; the list must already be sorted that way.
CV32UTILCORE_EXPORT std::string MakeUnique(const std::string& name, std::vector<std::string>& sortedList);

// `s` with a trailing "/" added unless it already ends with one; "" gives "/".
CV32UTILCORE_EXPORT std::string AddBackslash(const std::string& s);

// Configuration-tree paths ("/Root/Config"). AddPathElements joins with one "/" unless
// `path` ends or `element` begins with one (both: a double "/" is kept); an empty side gives
// the other.
CV32UTILCORE_EXPORT std::string AddPathElements(const std::string& path, const std::string& element);
// The text before the last "/", unless that "/" is the first character or there is none:
// then `path` unchanged. "/Root/Config" gives "/Root", "/Root" stays.
CV32UTILCORE_EXPORT std::string RemoveLastPathElement(const std::string& path);
// The text after the last "/", or the whole path without one; at most 255 characters.
CV32UTILCORE_EXPORT std::string GetLastPathElement(const std::string& path);

// History lists: up to six entries under the per-user subkey `subKey`, as values "a" to "f"
// with the string value "MRU" listing their letters most recent first.
//
// A damaged "MRU" (not a string, letters other than a-f, a letter twice, more than six) is
// read as its letters a-f (A-F count as a-f, as value names ignore case), each at its first
// place, at most six; the next write stores that cleaned order.
//
// Puts `entry` first. An entry equal to a stored one (ignoring ASCII case) only moves that
// one to the front; otherwise the entry goes into the first unused letter, or when all six
// are in use replaces the least recent one.
CV32UTILCORE_EXPORT void AddToHistoryList(const std::string& subKey, const std::string& entry);
// Replaces `list` with the entries, most recent first; a listed letter without a string
// value gives "".
CV32UTILCORE_EXPORT void ReadHistoryList(const std::string& subKey, std::vector<std::string>& list);

}  // namespace Utils
