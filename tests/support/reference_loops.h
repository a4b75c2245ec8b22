#pragma once
// The loop-point fixing in its plain form, step for step as the rules are
// written: the two marker ticks found and reordered, then a walk from the first
// record with a list of held notes that a note-off searches and closes up. The
// import's fixing keeps per note a queue of its entries and goes through the
// records tick by tick; the tests check it against this one.
#include <cstdint>

#include "common/bytes.h"
#include "import/import_report.h"

// As FixLoopPoints (import/loops.h), with the same report.
void ReferenceFixLoopPoints(ByteBuffer& sequence, std::int32_t& length, ImportReport* report = nullptr);

// As SettleLoop (import/loops.h), fixing with ReferenceFixLoopPoints.
void ReferenceSettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints,
                         ImportReport* report = nullptr);
