/*
 * Writes a song's events as lines in columns. EventsToText walks the events in order, and
 * EventLine builds each line from position, time, tick, channel and kind, then adds what
 * EventValuesText says of the record's data. The song is passed along because times, record
 * indexes and the role of a loop marker depend on it and not on the event alone.
 */
#include "views/event_text.h"

#include <array>
#include <cstdio>

#include "sequence/midi_form.h"
#include "song/gm_names.h"

namespace song {
namespace {

// Indexed by the numeric value of EventKind, so the texts must stand in the enum's order; a new
// kind needs its text at the matching place.
constexpr std::array<std::string_view, kEventKindCount> kKindTexts = {
    "Note off",         "Note on",    "Key pressure", "Controller",  "Program",
    "Channel pressure", "Pitch bend", "Tempo",        "Loop marker", "Other",
};

std::string KeyText(const Event& e) { return KeyName(e.channel, e.data1) + " (" + std::to_string(e.data1) + ")"; }

std::string Hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace

std::string ChannelLabel(int channel) { return "Ch " + std::to_string(channel + 1); }

std::string_view EventKindText(EventKind kind) {
  // A value past the table gives an empty view instead of reading beyond the array.
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindTexts.size() ? kKindTexts[index] : std::string_view{};
}

std::string EventValuesText(const Song& song, const Event& e) {
  switch (e.kind) {
    case EventKind::NoteOn:
    case EventKind::NoteOff: return KeyText(e) + " velocity " + std::to_string(e.data2);
    case EventKind::KeyPressure: return KeyText(e) + " pressure " + std::to_string(e.data2);
    case EventKind::Controller: {
      const std::string_view name = ControllerName(e.data1);
      std::string text = std::to_string(e.data1);
      if (!name.empty()) text += " " + std::string(name);
      return text + " = " + std::to_string(e.data2);
    }
    case EventKind::Program: return std::to_string(e.data1) + " " + ProgramName(e.channel, e.data1);
    case EventKind::ChannelPressure: return "pressure " + std::to_string(e.data1);
    case EventKind::PitchBend: {
      const std::int32_t value = PitchBendOf(e);
      // 8192 is the centre of the 14-bit range: 0 reads "0 (-8192)" and 8192 reads "8192 (+0)".
      // Only the plus sign is added by hand, as std::to_string writes the minus.
      const std::int32_t offset = value - 8192;
      return std::to_string(value) + " (" + (offset >= 0 ? "+" : "") + std::to_string(offset) + ")";
    }
    case EventKind::Tempo: {
      const std::uint32_t micros = TempoOf(e);
      char bpm[32];
      std::snprintf(bpm, sizeof bpm, "%.3f", bin::TempoBpm(micros));
      return std::to_string(micros) + " us/quarter (" + bpm + " bpm)";
    }
    case EventKind::LoopMarker:
      // Markers are matched by record index and not by tick, so two markers on one tick still get
      // their own texts.
      if (song.loop && IndexOf(song, e) == song.loop->startIndex) return "loop start";
      if (song.loop && IndexOf(song, e) == song.loop->endIndex) return "loop end";
      // A lone marker starts a loop that never ends; markers after the loop end are never reached.
      return song.loop ? "after the loop end" : "loop start without a loop end";
    case EventKind::Other:
      return "bytes " + Hex(e.status) + " " + Hex(e.data1) + " " + Hex(e.data2) + ", type " +
             std::to_string(e.recordType);
  }
  return {};
}

std::string EventLine(const Song& song, const Event& e, std::int32_t beatsPerBar) {
  const std::string position = FormatBarBeatTick(ToBarBeat(e.tick, song.division, beatsPerBar), song.division);
  const std::string channel = IsChannelMessage(e.kind) ? ChannelLabel(e.channel) : "";
  char head[160];
  // The widths are minimums: a longer field pushes the later columns to the right. The values are
  // joined on after the buffer, so its 160 bytes do not limit them.
  std::snprintf(head, sizeof head, "%6d  %-10s  %10s  %8lld  %-5s  %-16s  ", IndexOf(song, e), position.c_str(),
                FormatSeconds(SecondsOf(song, e)).c_str(), static_cast<long long>(e.tick), channel.c_str(),
                std::string(EventKindText(e.kind)).c_str());
  return head + EventValuesText(song, e);
}

std::string EventsToText(const Song& song, std::int32_t beatsPerBar) {
  std::string text;
  // Room for about 80 characters a line saves regrowth; it does not limit a line's length.
  text.reserve(song.events.size() * 80);
  for (const Event& e : song.events) {
    text += EventLine(song, e, beatsPerBar);
    text += '\n';
  }
  return text;
}

}  // namespace song
