/*
 * Sums the counts collected during an import into totals of what was dropped on reading, added
 * afterwards and removed afterwards.
 */
#include "import/import_report.h"

std::int64_t ImportReport::Dropped::Meta() const {
  std::int64_t total = 0;
  for (const std::int64_t n : meta) total += n;
  return total;
}

std::int64_t ImportReport::DroppedOnRead() const {
  return dropped.sysEx + dropped.Meta() + dropped.shortTempo + dropped.controller111 + smpte.tempoEventsLeftOut;
}

std::int64_t ImportReport::AddedAfterReading() const {
  // One closed note, an appended end and a chosen loop add 1 + 1 + 2 = 4 to the inserted records.
  return standardize.InsertedRecords() + static_cast<std::int64_t>(loopFix.closedNotes.size()) +
         (loop.endAppended ? 1 : 0) + (loop.chosen ? 2 : 0) + (smpte.converted ? 1 : 0);
}

std::int64_t ImportReport::RemovedAfterReading() const { return standardize.RemovedRecords() + cut.records; }
