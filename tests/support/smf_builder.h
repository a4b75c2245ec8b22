#pragma once
// Standard MIDI Files built by hand for the tests: big-endian numbers and
// variable-length quantities, header and track chunks (with lying lengths and
// tags when a test wants them), and tracks written event by event.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace smf {

void PutVarLen(ByteBuffer& out, std::uint32_t value);
// The low `bytes` bytes of `value`, most significant first.
void PutBE(ByteBuffer& out, std::uint32_t value, int bytes);
ByteBuffer Cat(std::initializer_list<ByteBuffer> parts);

// One track's events as they stand in the file. Ev, Meta and Raw write exactly
// what they are given; Channel writes a channel event and, with running status
// on, leaves its status byte out when it repeats the last status Channel wrote
// (meta events and SysEx in between leave that status as it was, as the reader
// takes it).
class Track {
 public:
  // An event: its delta time, then its bytes as they stand in the file.
  Track& Ev(std::uint32_t delta, std::initializer_list<int> bytes);
  // A channel event of one or two data bytes (`data2` < 0: one); `writeStatus`
  // writes the status even where running status would leave it out.
  Track& Channel(std::uint32_t delta, int status, int data1, int data2 = -1, bool writeStatus = false);
  Track& RunningStatus(bool on = true);
  // The status a running-status event would repeat; 0 when there is none.
  int Running() const { return running_ ? last_ : 0; }
  Track& Meta(std::uint32_t delta, int type, const std::string& data);
  Track& Marker(std::uint32_t delta, const std::string& text) { return Meta(delta, 0x06, text); }
  Track& End(std::uint32_t delta = 0) { return Meta(delta, 0x2F, ""); }
  Track& Raw(std::initializer_list<int> bytes);
  Track& Raw(const ByteBuffer& bytes);

  const ByteBuffer& Events() const { return events_; }
  // The track chunk; `claimedLength` replaces the true length when given.
  ByteBuffer Chunk(std::string_view tag = "MTrk", std::int64_t claimedLength = -1) const;

 private:
  ByteBuffer events_;
  bool running_ = false;
  int last_ = 0;
};

// "MThd", `length`, format, track count, division, then `extra`.
ByteBuffer Header(std::uint32_t length, int format, int trackCount, int division, const ByteBuffer& extra = {});
// A chunk around `body`; `claimedLength` replaces the true length when given.
ByteBuffer Chunk(const ByteBuffer& body, std::string_view tag = "MTrk", std::int64_t claimedLength = -1);
// A whole file: a header of length 6 + extra, then the chunks. The track count is
// the number of chunks unless `trackCount` gives another.
ByteBuffer File(int format, int division, const std::vector<ByteBuffer>& chunks, int trackCount = -1,
                const ByteBuffer& extraHeader = {});
// A file of one track.
ByteBuffer OneTrack(const Track& track, int format = 0, int division = 96);

}  // namespace smf
