#include "import/mid_to_bin.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "import/loop_choice.h"
#include "import/merge.h"
#include "import/record_writer.h"
#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"
#include "standardize/standardizer.h"

namespace {

void Fail(Messages& messages, std::string text) { messages.push_back(Message{std::move(text), Icon::Error}); }

// Direct reading (every format but 1): the `trackCount` chunks one after another
// into one stream, each chunk up to its end-of-track event or its end. The running
// status carries over from chunk to chunk.
bool ReadTracksDirectly(const ByteBuffer& file, std::int32_t fileLength, const MidiFileHeader& header,
                        RecordWriter& records, Messages& messages) {
  const std::size_t size = UsableSize(file, fileLength);
  const std::uint8_t* in = file.data();
  std::uint8_t runningStatus = 0;
  std::int64_t chunk = header.firstChunk;
  RecordWriter::Seen& seen = records.Report();
  for (std::int32_t track = 0; track < header.trackCount; ++track) {
    if (!InBounds(size, chunk, 4) || !BytesEqual(file, chunk, "MTrk")) {
      Fail(messages, InvalidTrackText(track));
      return false;
    }
    if (!InBounds(size, chunk + 4, 4)) {
      Fail(messages, kMidiTruncatedText);
      return false;
    }
    ++seen.tracksRead;
    const std::int64_t chunkEnd = chunk + 8 + static_cast<std::int64_t>(GetU32BE(in + chunk + 4));
    // A chunk must lie inside the file, also when its events would end in time.
    if (chunkEnd > static_cast<std::int64_t>(size)) {
      Fail(messages, kMidiTruncatedText);
      return false;
    }
    const auto readEnd = static_cast<std::size_t>(chunkEnd);
    auto p = static_cast<std::size_t>(chunk + 8);
    while (static_cast<std::int64_t>(p) < chunkEnd) {
      std::uint32_t delta = 0;
      const int deltaBytes = p < readEnd ? DecodeVarLen(in + p, readEnd - p, delta) : 0;
      EventBody body;
      const ReadResult read =
          deltaBytes == 0 ? ReadResult::Truncated
                          : DecodeEventBody(in, readEnd, p + static_cast<std::size_t>(deltaBytes), runningStatus, body);
      if (read != ReadResult::Ok) {
        if (read == ReadResult::Unsupported) records.Refused(p + static_cast<std::size_t>(deltaBytes));
        Fail(messages, read == ReadResult::Unsupported ? kMidiFileErrorText : kMidiTruncatedText);
        return false;
      }
      if (body.status < kSysExStatus) runningStatus = body.status;
      switch (records.Add(delta, in, body)) {
        case RecordWriter::Added::Ok: break;
        case RecordWriter::Added::TooLarge: Fail(messages, kMidiTooLargeText); return false;
        case RecordWriter::Added::TicksTooLarge: Fail(messages, kTicksTooLargeText); return false;
      }
      p = body.end;
      if (body.status == kMetaStatus && in[body.start] == kMetaEndOfTrack) {
        seen.bytesAfterEndOfTrack += std::max<std::int64_t>(chunkEnd - static_cast<std::int64_t>(p), 0);
        break;
      }
    }
    chunk = chunkEnd;
  }
  return true;
}

// Standardizer and loop step on a list without placeholders.
bool FinishCompacted(ByteBuffer& sequence, std::int32_t& length, const ImportOptions& options, Messages& messages,
                     ImportReport* report = nullptr) {
  if (options.standardizeMidis &&
      !StandardizeSong(sequence, length, options, report != nullptr ? &report->standardize : nullptr)) {
    Fail(messages, kTicksTooLargeText);
    return false;
  }
  SettleLoop(sequence, length, options.fixLoopPoints, report);
  return true;
}

// SMPTE timing of a division word with its top bit set: the high byte holds
// minus the frames per second (-24, -25, -29 for 29.97 drop-frame, -30), the
// low byte the ticks per frame.
struct SmpteTiming {
  std::int32_t framesPerSecond = 0;
  std::int32_t ticksPerFrame = 0;
  std::int16_t ticksPerQuarter = 0;
};

// A quarter note lasts a second, so a tick lasts 1 / (frames per second x ticks
// per frame) of a second, as in SMPTE time.
constexpr std::uint32_t kSmpteMicrosPerQuarter = 1000000;

std::optional<SmpteTiming> SmpteTimingOf(std::int16_t division) {
  if (division >= 0) return std::nullopt;
  SmpteTiming timing;
  const auto word = static_cast<std::uint16_t>(division);
  // 29.97 drop-frame counts as 30, as its frames are numbered; any other value
  // is taken as it stands (1 to 128 frames per second).
  const int frames = -static_cast<int>(static_cast<std::int8_t>(word >> 8));
  timing.framesPerSecond = frames == 29 ? 30 : frames;
  timing.ticksPerFrame = word & 0xFF;
  timing.ticksPerQuarter = static_cast<std::int16_t>(timing.framesPerSecond * timing.ticksPerFrame);  // <= 32,640
  return timing;
}

// The file's time, from the tempo events the writer saw.
bin::TempoMap TempoMapOf(const RecordWriter::Seen& seen, std::int16_t division) {
  bin::TempoMap tempos = bin::StartTempoMap(division);
  for (const auto& [tick, micros] : seen.tempos) bin::AddTempoChange(tempos, tick, micros);
  return tempos;
}

// A loop point from what the writer saw of its record.
ImportReport::LoopPoint LoopPointOf(const RecordWriter::Seen::Marker& marker, bool appended,
                                    const bin::TempoMap& tempos) {
  ImportReport::LoopPoint point;
  point.source = appended               ? ImportReport::LoopPoint::Source::Appended
                 : marker.controller111 ? ImportReport::LoopPoint::Source::Controller111
                                        : ImportReport::LoopPoint::Source::MarkerText;
  if (marker.text != nullptr) point.text.assign(reinterpret_cast<const char*>(marker.text), marker.textLength);
  point.channel = marker.channel;
  point.tick = marker.tick;
  point.seconds = bin::TicksToSeconds(tempos, marker.tick);
  point.microsPerQuarter = marker.tempo;
  return point;
}

// The header's part of the report.
void ReportHeader(const ByteBuffer& mid, const MidiFileHeader& header, ImportReport& report) {
  report.format = header.format;
  report.headerTracks = GetU16BE(mid.data() + 10);
  report.badHeaderWarning = header.format == 0 && header.trackCount > 1;
  report.merged = header.merge;
  report.division = header.division;
}

// The reading's part of the report, from what the writer saw, and the loop
// points as the finished sequence will have them: its first two LoopMarker
// records are the first two the reader wrote, as the later steps keep their order.
void ReportReading(const RecordWriter::Seen& seen, std::int32_t recordsRead, bool looped, std::int16_t division,
                   ImportReport& report) {
  report.tracksRead = seen.tracksRead;
  report.timeSignatures = seen.timeSignatures;
  report.endTick = seen.endTick;
  report.dropped.controller111 = seen.ignoredController111;
  report.loop.ignoredMarkers = seen.ignoredController111 + seen.ignoredMarkerTexts;
  report.bytesAfterEndOfTrack = seen.bytesAfterEndOfTrack;
  report.events = seen.events;
  report.dropped.sysEx = seen.sysEx;
  report.dropped.meta = seen.meta;
  report.dropped.shortTempo = seen.shortTempo;
  report.kept.tempo = seen.tempo;
  report.kept.loopMarkers = seen.loopMarkers;
  report.kept.channel =
      recordsRead - seen.tempo - seen.loopMarkers - (seen.appendedLoopEnd ? 1 : 0) - (seen.fixedTempo ? 1 : 0);
  const bin::TempoMap tempos = TempoMapOf(seen, division);
  report.trailingTicks = seen.trailingTicks;
  report.trailingSeconds = bin::TicksToSeconds(tempos, seen.lastRecordTick + seen.trailingTicks) -
                           bin::TicksToSeconds(tempos, seen.lastRecordTick);
  const std::int64_t markers = seen.loopMarkers + (seen.appendedLoopEnd ? 1 : 0);
  report.loop.looped = looped;
  report.loop.endAppended = seen.appendedLoopEnd;
  if (looped) {
    if (markers > 0)
      report.loop.start = LoopPointOf(seen.firstMarkers[0], seen.appendedLoopEnd && markers == 1, tempos);
    if (markers > 1) report.loop.end = LoopPointOf(seen.firstMarkers[1], seen.appendedLoopEnd && markers == 2, tempos);
  } else {
    report.loop.markersWithoutLoop = markers;
  }
}

// Whether the loop is chosen apart from the file's markers.
bool IgnoresLoopMarkers(const LoopChoice& choice) { return choice.kind != LoopChoice::Kind::Auto; }

// A chosen loop point: first among the records of its tick, so the tempo in
// effect is the one before any tempo change there.
ImportReport::LoopPoint ChosenPoint(std::int64_t tick, const LoopPosition* given, const bin::TempoMap& tempos) {
  ImportReport::LoopPoint point;
  point.source = ImportReport::LoopPoint::Source::Chosen;
  if (given != nullptr) point.text = FormatLoopPosition(*given);
  point.tick = tick;
  point.seconds = bin::TicksToSeconds(tempos, tick);
  point.microsPerQuarter = bin::TempoAt(tempos, tick - 1);
  return point;
}

// The loop of a Whole or Range choice put into the list read (which holds no loop
// markers): resolved against the file's bars and the time up to its last event.
bool PutChosenLoop(const LoopChoice& choice, const RecordWriter::Seen& seen, std::int16_t division, ByteBuffer& list,
                   std::int32_t& length, Messages& messages, ImportReport* report) {
  LoopSpan span = SpanOfSequence(list);
  span.endTick = std::max(span.endTick, seen.endTick);
  const ResolvedLoop loop = ResolveLoopChoice(choice, bin::MakeBarMap(division, seen.timeSignatures), span);
  if (!loop.ok()) {
    Fail(messages, loop.error);
    return false;
  }
  if (!SetLoopMarkers(list, length, loop)) {
    Fail(messages, kTicksTooLargeText);
    return false;
  }
  if (report != nullptr) {
    const bin::TempoMap tempos = TempoMapOf(seen, division);
    const bool range = choice.kind == LoopChoice::Kind::Range;
    report->loop.chosen = true;
    report->loop.looped = true;
    report->loop.start = ChosenPoint(loop.startTick, range ? &choice.from : nullptr, tempos);
    report->loop.end = ChosenPoint(loop.endTick, range ? &choice.to : nullptr, tempos);
  }
  return true;
}

}  // namespace

void EventToRecord(ByteBuffer& list, std::int32_t& writePosition, LoopReadState& loop, const TrackEvent& event) {
  if (!InBounds(list.size(), writePosition, 4)) return;
  const std::size_t dataBytes =
      std::min(event.metaData.size(), static_cast<std::size_t>(std::max<std::int32_t>(event.dataLength, 0)));
  PutU32LE(list.data() + writePosition,
           RecordEventWord(loop, event.status, event.data1, event.data2, event.metaData.data(), dataBytes));
  writePosition += 4;
}

bool FinishBinSequence(ByteBuffer& sequence, std::int32_t& length, const ImportOptions& options, Messages& messages) {
  if (!CompactRecords(sequence, length)) {
    Fail(messages, kTicksTooLargeText);
    return false;
  }
  return FinishCompacted(sequence, length, options, messages);
}

namespace {

std::int32_t Import(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output, const ImportOptions& options,
                    Messages& messages, ImportReport* report) {
  output.clear();
  const std::int32_t fileLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      inputLength, 0,
      std::min<std::int64_t>(static_cast<std::int64_t>(mid.size()), std::numeric_limits<std::int32_t>::max())));
  const std::optional<MidiFileHeader> header = ReadMidiHeader(mid, fileLength, messages);
  if (!header) return 0;
  if (report != nullptr) {
    ReportHeader(mid, *header, *report);
    // Fixing was on, whether the file turns out to loop or not.
    report->loopFix.applied = options.fixLoopPoints;
  }
  // An import that stops keeps its counts adding up: the records it had made.
  const auto failed = [report] {
    if (report != nullptr)
      report->records =
          report->events - report->DroppedOnRead() + report->AddedAfterReading() - report->RemovedAfterReading();
    return 0;
  };

  // SMPTE timing becomes ticks per quarter note at one quarter note a second.
  const std::optional<SmpteTiming> smpte = SmpteTimingOf(header->division);
  const std::int16_t division = smpte ? smpte->ticksPerQuarter : header->division;
  if (division == 0) {
    // No ticks per quarter note (or per frame): no time at all, and no BIN
    // sequence that the export or the game could play.
    Fail(messages, kMidiFileErrorText);
    return 0;
  }

  // One pass over the file: a format-1 file is merged straight into records.
  RecordWriter records(UsableSize(mid, fileLength));
  if (smpte) records.StartWithFixedTempo(kSmpteMicrosPerQuarter);
  if (IgnoresLoopMarkers(options.loop)) records.IgnoreLoopMarkers();
  if (report != nullptr) report->loop.choice = options.loop;
  const bool read = header->merge ? MergeTracksToRecords(mid, fileLength, records, messages) == MergeResult::Ok
                                  : ReadTracksDirectly(mid, fileLength, *header, records, messages);
  if (report != nullptr && smpte) {
    report->smpte.converted = true;
    report->smpte.framesPerSecond = smpte->framesPerSecond;
    report->smpte.ticksPerFrame = smpte->ticksPerFrame;
    report->smpte.ticksPerQuarter = smpte->ticksPerQuarter;
    report->smpte.tempoEventsLeftOut = records.Report().tempoLeftOut;
  }
  if (!read) {
    if (report != nullptr) {
      ReportReading(records.Report(), records.RecordsWritten(), false, division, *report);
      const std::int64_t refused = records.Report().refusedOffset;
      if (refused >= 0) {
        report->dropped.unsupported = 1;
        report->dropped.unsupportedOffset = refused;
        report->dropped.unsupportedStatus = mid[static_cast<std::size_t>(refused)];
      }
    }
    return failed();
  }
  ByteBuffer list;
  std::int32_t length = records.Finish(division, list);
  if (report != nullptr)
    ReportReading(records.Report(), bin::RecordCount(list), bin::LoopFlag(list) != 0, division, *report);
  const LoopChoice::Kind chosen = options.loop.kind;
  if ((chosen == LoopChoice::Kind::Whole || chosen == LoopChoice::Kind::Range) &&
      !PutChosenLoop(options.loop, records.Report(), division, list, length, messages, report))
    return failed();
  if (!FinishCompacted(list, length, options, messages, report)) return failed();
  if (report != nullptr) report->records = bin::RecordCount(list);
  output = std::move(list);
  return length;
}

}  // namespace

std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ImportOptions& options, Messages& messages) {
  return Import(inputLength, mid, output, options, messages, nullptr);
}

std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ImportOptions& options, Messages& messages, ImportReport& report) {
  report = ImportReport{};
  return Import(inputLength, mid, output, options, messages, &report);
}
