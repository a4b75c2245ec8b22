/*
 * Chooses events and channels with bit masks. Passes judges one event by its kind, then by its
 * channel where it has one; FilterEvents runs that test over a song, and AudibleChannels merges
 * two channel masks.
 */
#include "song/event_filter.h"

namespace song {

const std::array<EventKindGroup, 9> kEventKindGroups = {{
    {"All events", kEveryKind},
    {"Notes", KindBit(EventKind::NoteOn) | KindBit(EventKind::NoteOff)},
    {"Controllers", KindBit(EventKind::Controller)},
    {"Programs", KindBit(EventKind::Program)},
    {"Pitch bends", KindBit(EventKind::PitchBend)},
    {"Pressure", KindBit(EventKind::KeyPressure) | KindBit(EventKind::ChannelPressure)},
    {"Tempo changes", KindBit(EventKind::Tempo)},
    {"Loop markers", KindBit(EventKind::LoopMarker)},
    {"Other records", KindBit(EventKind::Other)},
}};

bool Passes(const EventFilter& filter, const Event& event) {
  if ((filter.kinds & KindBit(event.kind)) == 0) return false;
  return !IsChannelMessage(event.kind) || ((filter.channels >> (event.channel & 0x0F)) & 1) != 0;
}

std::vector<std::int32_t> FilterEvents(const Song& song, const EventFilter& filter) {
  std::vector<std::int32_t> passed;
  // The default filter lets everything through, so the indexes 0 to size - 1 are written without
  // testing an event.
  if (filter == EventFilter{}) {
    passed.resize(song.events.size());
    for (std::size_t i = 0; i < passed.size(); ++i) passed[i] = static_cast<std::int32_t>(i);
    return passed;
  }
  for (const Event& e : song.events)
    if (Passes(filter, e)) passed.push_back(IndexOf(song, e));
  return passed;
}

std::uint16_t AudibleChannels(std::uint16_t muted, std::uint16_t soloed) {
  // Muted 0x0001 with soloed 0x0003 leaves 0x0002. If every soloed channel is muted the result is
  // 0, not all channels.
  const std::uint16_t heard = soloed != 0 ? soloed : kEveryChannel;
  return static_cast<std::uint16_t>(heard & ~muted);
}

std::uint16_t ChannelsUsed(const Song& song) { return song.channels; }

}  // namespace song
