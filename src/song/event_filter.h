#pragma once
// What the song window's event list shows, and which channels its playback lets
// be heard: plain masks over the song model, so that the window, the tests and
// any other view choose events and channels the same way.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "song/song.h"

namespace song {

// Bit n stands for channel n (0 to 15).
inline constexpr std::uint16_t kEveryChannel = 0xFFFF;
// Bit k stands for EventKind k.
inline constexpr std::uint32_t kEveryKind = (1u << kEventKindCount) - 1;

constexpr std::uint32_t KindBit(EventKind kind) { return 1u << static_cast<unsigned>(kind); }

// The kinds as the event list offers them, in its order: a name and the kinds it
// stands for. The first entry is every kind.
struct EventKindGroup {
  std::string_view name;
  std::uint32_t kinds = 0;
};
extern const std::array<EventKindGroup, 9> kEventKindGroups;

// Channel messages pass when their channel and their kind are chosen; tempo
// changes, loop markers and other records belong to no channel and pass on their
// kind alone (they hold for every channel).
struct EventFilter {
  std::uint16_t channels = kEveryChannel;
  std::uint32_t kinds = kEveryKind;
  bool operator==(const EventFilter&) const = default;
};

bool Passes(const EventFilter& filter, const Event& event);
// The record indexes of the events that pass, in record order.
std::vector<std::int32_t> FilterEvents(const Song& song, const EventFilter& filter);

// The channels to hear, from the muted and the soloed ones: with any channel
// soloed only the soloed ones, else all; a muted channel is never heard, soloed
// or not.
std::uint16_t AudibleChannels(std::uint16_t muted, std::uint16_t soloed);

// The channels that carry any channel message (bit n = channel n).
std::uint16_t ChannelsUsed(const Song& song);

}  // namespace song
