#pragma once
// The import report for people and for scripts: readable lines for the window's
// report and `check`, `insert --report` and `replace-all --report`, and the JSON
// document of `check --json` (its shape in docs/json.md). Built on the report's
// facts alone.
#include <string>
#include <vector>

#include "import/import_report.h"
#include "song/song_json.h"

// The usual name of a meta event type ("text", "marker", "end of track",
// "time signature"), or "type 0xNN" for one without.
std::string MetaTypeName(int type);

// One topic per line, in this order: the file, the events read, kept and dropped,
// the loop, loop-point fixing, the cut after the loop end, the standardizer, the
// trailing silence and the records of the result. Lines after the first of a
// topic start with two spaces.
std::vector<std::string> ImportReportLines(const ImportReport& report);
// The lines, each ended by "\n".
std::string ImportReportText(const ImportReport& report);
// What changed, in one line for a status area: "3 SysEx and 12 meta events
// dropped; loop from marker "Start" to marker "End"; 8 notes cut after the loop
// end (0:04.000)". Only what the import dropped, looped, cut or re-timed.
std::string ImportReportSummary(const ImportReport& report);

song::Json ImportReportToJson(const ImportReport& report);
