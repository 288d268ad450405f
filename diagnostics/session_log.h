// The session log: one UTF-8 file per run, with a byte order mark, CR LF line
// ends and a timestamp prefix on every entry. Every call is cheap and safe
// from any thread; with logging off they return before doing any work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/format.h"

inline constexpr std::size_t kLogMessageChars = 4096;
// The longest entry written whole. The largest a real run writes (the system
// report) stays far below it; a page that posts a longer text has it cut,
// with " ...(cut)" at the cut, as the hook script cuts console entries.
inline constexpr std::size_t kMaxLogEntryChars = 65536;

// The most the log file holds (no real session comes near it). Entries that
// would pass it are dropped, noted once; the end line still goes in, into
// room kept for it.
inline constexpr std::uint64_t kMaxLogBytes = 256u << 20;

// Starts a session: forgets any earlier one's paths and notes, takes the
// session start tick in every case and creates the log file (executable
// folder's "logs", else the temporary folder's "<exe>_logs") only when
// logging is switched on.
void openLog();
bool logActive();
// One entry: masked, prefixed, CR LF line ends, one write under the lock.
// An entry longer than kMaxLogEntryChars is cut (noted once per run).
void logLine(std::u16string_view message);
// The session's end line: written even once the log has reached its bound.
void logEndLine(std::u16string_view message);
// Closes the file; every later log call does nothing. A writer that had
// already passed its open test re-checks under the lock and drops its entry.
void closeLog();
// The lock is never destroyed (a late writer may still hold it); retiring it
// only marks the end of the log's life.
void retireLogLock();

std::u16string logFilePath();
std::u16string shaderFolder();
std::uint64_t sessionStartTick();

// A literal message or format string is taken as an array, so that its
// length is not counted before the log is known to be active.
template <std::size_t N>
void logLine(const char16_t (&message)[N]) {
    if (!logActive()) return;
    logLine(std::u16string_view(message, N - 1));
}

template <class... Args>
void logFormatted(std::u16string_view format, const Args&... args) {
    logLine(formatBounded(kLogMessageChars, format, args...));
}

// Only the test stays at the call site; the formatting is a call of its own.
template <class Format, class... Args>
inline void logFormat(const Format& format, const Args&... args) {
    if (logActive()) logFormatted(std::u16string_view(format), args...);
}

// Every token that names an HTML document becomes "page".
std::u16string maskDocumentNames(std::u16string_view message);

// "%.0f MB" below 1 GiB, "%.1f GB" from there on (binary units).
std::u16string sizeText(std::uint64_t bytes);

// Installs the crash line writer for every thread: on Windows the
// unhandled-exception filter, on Linux handlers of the fatal signals.
void installCrashFilter();

// The entry prefix "[hh:mm:ss.mmm +%8.3fs] " for a time of day and elapsed
// seconds; exposed for the crash writer and tests.
std::u16string logPrefix(unsigned hour, unsigned minute, unsigned second, unsigned millisecond, double elapsed);
