#pragma once
// The import report for people and for scripts: readable lines for the window's
// report and `check`, `insert --report` and `replace-all --report`, and the JSON
// document of `check --json` (its shape in docs/json.md). Built on the report's
// facts alone.
#include <string>
#include <vector>

#include "import/import_report.h"
#include "views/song_json.h"

// The usual name of a meta event type ("text", "marker", "end of track",
// "time signature"), or "type 0xNN" for one without.
std::string MetaTypeName(int type);

// One topic per line, in this order: the file, the events read, kept and dropped,
// the loop, loop-point fixing, the cut after the loop end, the standardizer, the
// trailing silence and the records of the result. Lines after the first of a
// topic start with two spaces. For an import that failed (`finished` false) the
// last line says that it made no sequence.
std::vector<std::string> ImportReportLines(const ImportReport& report, bool finished = true);
// The lines, each ended by "\n".
std::string ImportReportText(const ImportReport& report, bool finished = true);
// What changed, in one line for a status area: "3 SysEx and 12 meta events
// dropped; loop from marker "Start" to marker "End"; 8 notes cut after the loop
// end (0:04.000)". Only what the import dropped, looped, cut or re-timed.
std::string ImportReportSummary(const ImportReport& report);

song::Json ImportReportToJson(const ImportReport& report);

// The reports of a run's imports, each headed by the song it replaced and the file
// it came from ("GM 05 Ice Cavern from theme.mid"), a blank line between them.
std::string ImportsText(const std::vector<SongImport>& imports, bool longTitles);
// {"imports": [{"song", "name", "input", "report"}]}, in the order the songs were
// replaced.
song::Json ImportsToJson(const std::vector<SongImport>& imports, bool longTitles);
