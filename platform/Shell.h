// The shell's shared functions that the core uses: program folder, module versions, registry
// numbers, system-time conversion, error boxes and the service log, files and paths, site
// names, strings, starting programs, the main notify target, and Base64. Every box they show
// goes through PlatformMessageBox, so an unattended run logs it and goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Notify.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace pernoly {

// The folder of the executable, without a trailing '/'; the current folder when the module
// path has no separator.
std::string GetProgramFolder();
std::string GetCurrentFolder();

// Module names understood by GetModuleVersion: null or empty is the program itself.
inline constexpr const char* kInternetModule = "WININET.DLL";

// The fixed file version of a module; false, with every output untouched, for a module whose
// version cannot be read. Each output may be null.
bool GetModuleVersion(const char* module, uint16_t* major, uint16_t* minor, uint16_t* build, uint16_t* revision);

// The product version of a module (null or empty: the program itself): the product name, major
// and minor, the release letter ('a' for 1, 'b' for 2, ..., a blank for 0), the build and the
// special-build text. Each output may be null. False for a module without a version.
bool GetProductVersion(const char* module, std::string* productName, uint16_t* major, uint16_t* minor,
                       char* releaseLetter, uint16_t* build, std::string* specialBuild);

// A 32-bit number value of a registry key, or the default when the key or value is missing or
// the value is not a number. 0xFFFFFFFF reads as -1.
int ReadRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& valueName, int defaultValue);

// Seconds since 1970 of the record's fields as they are (no time zone). Accepts 1970..2037,
// months 1..12, days of the month (February 29 in years divisible by 4), 0..23 hours, 0..59
// minutes and seconds; anything else answers false and leaves out unchanged.
bool SystemTimeToTime(const SYSTEMTIME& time, PlatformTime& out);

// In a scheduled run: the text goes to the service log and the answer is -1 at once. Else a
// box titled "Error" with the flags, answering the button chosen.
int ErrorMessageBox(const std::string& text, unsigned flags);
int ErrorMessageBoxId(uint32_t stringId, unsigned flags);
// Only in a scheduled run with a service object: event 107 with the text (and, when asked,
// three blanks and the local date "%B %d, %Y").
void ServiceLog(const std::string& text, bool withDate);

// RFC 2045 Base64 with a line feed after every 72 characters, as earlier versions stored
// passwords; decoding skips characters outside the alphabet and stops at the first '='.
std::string Base64Encode(const std::string& text);
std::string Base64Decode(const std::string& text);
// Base64 of bytes appended to out without line feeds, padded at the end. Pieces whose lengths
// are multiples of 3 (but for the last) append the encoding of the whole.
void AppendBase64(std::string& out, std::string_view bytes);

// The system's text of an errno value.
std::string SystemErrorText(int error);

// Files and paths.

// True when the path names a file or a folder (stat succeeds).
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Removes the file when it exists; nothing for an empty path.
void DeleteFileIfExists(const std::string& path);
// Creates one folder (no parents); true on success.
bool MakeFolder(const std::string& path);
// Moves source onto target, replacing it atomically, so the target is never missing: false when
// the source does not exist; true at once when both texts are equal. Across file systems the
// file is copied into the target's folder, synced and renamed over the target, then the source
// is removed.
bool MoveFileReplace(const std::string& source, const std::string& target);
// The absolute, lexically normal form of the path (it need not exist); the path unchanged
// when that fails.
std::string GetFullPath(const std::string& path);
// The file name with its extension, after the file was opened for reading; when it does not
// open, a file-error box (the path and the system's reason) and an empty text.
std::string GetPathTitle(const std::string& path);
// The text before the last "." of its last path segment; unchanged when that segment has none.
std::string StripExtension(const std::string& path);
// folder/name.ext, or folder/name<n>.ext with the first counter from 1 whose path names
// neither a file nor a folder.
std::string MakeUniqueFileName(const std::string& folder, const std::string& name, const std::string& ext);
// As MakeUniqueFileName, where folder/name<n> names nothing either: a new document's outputs go
// to the folder named as it is, and a folder already there is some other document's.
std::string MakeUniqueDocumentName(const std::string& folder, const std::string& name, const std::string& ext);
// A short name for the files of a site: an IP address whole, its separators as "_"; else the
// host's second label when it has three or more, its first when it has two, the host when it
// has none, "tmp" when nothing usable is left. User info and port never take part, and only
// letters, digits, "-", "_" and non-ASCII bytes stay.
std::string SiteNameFromUrl(const std::string& url);

// Strings. White space is the ASCII set of TrimAscii.

std::string IntToString(int value);
// The leading decimal number after optional white space and sign, clamped to the int range;
// 0 when there are no digits.
int StringToInt(const std::string& text);
std::string TrimString(const std::string& text);
std::string TrimLeftString(const std::string& text);
std::string TrimRightString(const std::string& text);
// The trimmed text without any of the characters; empty when nothing is left.
std::string RemoveChars(const std::string& text, const std::string& characters);

// Starting programs. The child is started with an argument array (never through a shell) and
// reaped in the background; the caller does not wait for it.

// The shell's error text of a code of the start table; empty for a code not in it.
std::string ShellErrorText(int code);
// Opens an absolute local path or an http, https, ftp or file URL with the desktop's handler
// (xdg-open). Any other text is refused. On failure a stop box with string 170 and false.
bool ShellOpen(const std::string& fileOrUrl);
// The same for a web page: when no browser takes the URL, the box of string 170 says that the
// browser could not be started, beside the address to open by hand.
bool ShellOpenInBrowser(const std::string& url);
// Starts the program (trimmed) with the parameters as one argument (none when empty). On
// failure a stop box with string 171 and false.
bool ShellOpenWith(const std::string& program, const std::string& parameters);
// The program that ShellOpen starts ("xdg-open", found on PATH); tests point it elsewhere.
void SetShellOpenProgram(const std::string& program);

// The main notify target.

inline constexpr uint32_t WM_CLOSE = 0x0010;
// The calling thread's main notify target (the main frame's on the GUI thread, the schedule
// runner's in a scheduled run); kNoTarget when none was registered.
HNOTIFY GetMainWindow();
void SetMainWindow(HNOTIFY target);
// Shows the text in a plain box when it is not empty, then sends WM_CLOSE to the calling
// thread's main target (nothing when it has none).
void CloseMainWindow(const std::string& text);

}  // namespace pernoly
