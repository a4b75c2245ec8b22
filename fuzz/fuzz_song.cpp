// Reading any bytes as a song either refuses them with a reason or gives a model
// whose parts agree; its facts, loop suggestions, event text and JSON stay in bounds.
#include <string>

#include "fuzz_support.h"
#include "sequence/bin_sequence.h"
#include "song/facts.h"
#include "song/song.h"
#include "song/suggest.h"
#include "views/event_text.h"
#include "views/song_json.h"

// Builds a song model from the input, then works out again from its event list what the model also
// keeps elsewhere: the channel mask, the times, and the indexes held by notes and loop. The same
// model then goes to the facts, the loop search and the text and JSON writers. A refused input
// ends the run early, since it has no events to compare.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteBuffer bin = ToBuffer(data, size);
  const song::SongResult r = song::BuildSong(bin);
  if (!r.ok()) {
    FUZZ_CHECK(!r.error.empty() && r.song.events.empty());
    return 0;
  }
  const song::Song& s = r.song;
  FUZZ_CHECK(s.events.size() == static_cast<std::size_t>(bin::RecordCount(bin)));
  std::uint16_t channels = 0;
  for (std::size_t k = 0; k < s.events.size(); ++k) {
    const song::Event& e = s.events[k];
    FUZZ_CHECK(song::IndexOf(s, e) == static_cast<std::int32_t>(k));
    // Neighbours may share a tick or a time, but neither may go back.
    if (k > 0)
      FUZZ_CHECK(e.tick >= s.events[k - 1].tick && song::SecondsOf(s, e) >= song::SecondsOf(s, s.events[k - 1]));
    if (song::IsChannelMessage(e.kind)) {
      FUZZ_CHECK(e.channel < 16 && e.data1 < 128);
      // One bit per channel: messages on channels 0 and 9 give 0x0201.
      channels = static_cast<std::uint16_t>(channels | (1u << e.channel));
    }
    // Compared without a tolerance, so both ways of getting an event's time must agree exactly.
    FUZZ_CHECK(song::SecondsOf(s, e) == song::TicksToSeconds(s.tempo, e.tick));
  }
  FUZZ_CHECK(s.channels == channels);
  FUZZ_CHECK(s.notes.capacity() == s.notes.size());  // room for exactly its notes
  for (const song::Note& n : s.notes) {
    FUZZ_CHECK(n.onIndex >= 0 && static_cast<std::size_t>(n.onIndex) < s.events.size());
    FUZZ_CHECK(s.events[static_cast<std::size_t>(n.onIndex)].kind == song::EventKind::NoteOn);
    // A negative offIndex means that no note-off event ended the note, and closedAtEnd has to say
    // the same.
    FUZZ_CHECK(n.closedAtEnd == (n.offIndex < 0));
    if (n.offIndex >= 0) FUZZ_CHECK(n.offIndex > n.onIndex);
    // A note of zero length is allowed.
    FUZZ_CHECK(n.startTick <= n.endTick && n.endTick <= s.endTick && n.key < 128);
  }
  if (s.loop) {
    // The start only has to come before the end; the end itself must be a loop marker.
    FUZZ_CHECK(s.loop->startIndex < s.loop->endIndex);
    FUZZ_CHECK(s.events[static_cast<std::size_t>(s.loop->endIndex)].kind == song::EventKind::LoopMarker);
    FUZZ_CHECK(s.loop->passSeconds >= 0 && s.loop->firstPassSeconds >= 0);
  }

  // Gives 1 to 7 beats from the input's length, so no input byte is spent on it: 16 bytes give 3.
  const std::int32_t beatsPerBar = 1 + static_cast<std::int32_t>(size % 7);
  const song::SongFacts facts = song::ComputeFacts(s, beatsPerBar);
  std::size_t notes = 0;
  for (const song::ChannelFacts& c : facts.channels) notes += static_cast<std::size_t>(c.notes);
  FUZZ_CHECK(notes == s.notes.size() && facts.records.total == static_cast<std::int32_t>(s.events.size()));
  FUZZ_CHECK(!song::FactsToJson(facts).dump().empty());

  for (const song::LoopSuggestion& l : song::SuggestLoops(s, beatsPerBar))
    FUZZ_CHECK(l.startTick < l.endTick && l.endTick <= s.endTick && l.repeatedBars >= song::kMinRepeatBars);

  // The whole event list only for small songs: the fuzzer's time goes to the readers.
  if (s.events.size() <= 4096) {
    // Each event must add at least one character.
    FUZZ_CHECK(song::EventsToText(s, beatsPerBar).size() >= s.events.size());
    FUZZ_CHECK(song::EventsToJson(s, beatsPerBar)["events"].size() == s.events.size());
  }
  return 0;
}
