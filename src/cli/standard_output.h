#pragma once
// What the tool prints on standard output as its result: a listing, a view, a
// report, the help, the version. Each is written, flushed and, at the end of the
// run, closed with every error looked at, so that a full disk or a device that
// refuses it fails the run instead of passing for an empty result.
#include <string>
#include <string_view>

// Writes `text` on standard output and flushes it; false when that failed (the
// error is kept for FinishStandardOutput).
bool PrintDocument(std::string_view text);

// The end of a run that printed on standard output: flushes and closes it. The
// exit status: `result` when everything printed was written; else 1 after the
// line "tarrow-midi: error: standard output: " and the system's text on stderr.
// When the reader went away (a closed pipe, as `| head` leaves it) the process
// ends quietly there, by SIGPIPE as other tools do.
int FinishStandardOutput(int result);

// Ends the process as a write into a closed pipe ends other tools: quietly.
[[noreturn]] void EndForClosedPipe();

// The error line of a failed write on standard output, without its "\n".
std::string StandardOutputErrorLine(int code);
