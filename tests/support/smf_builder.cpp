/*
 * Builds MIDI file bytes from the inside out: a Track gathers events, Chunk puts a tag and a
 * length before them, and File puts a Header before the finished chunks. Numbers are cut to their
 * field width without a check, so a test can also write files whose fields contradict their
 * contents.
 */
#include "support/smf_builder.h"

namespace smf {

// Splits off 7 bits at a time from the low end, then writes the groups in reverse with bit 7 set
// on all but the last. 200 splits into 0x48 and 0x01 and is written 81 48. Zero still yields one
// 00 byte, because the loop body runs before its test.
void PutVarLen(ByteBuffer& out, std::uint32_t value) {
  // Five groups of 7 bits hold 35 bits, enough for any 32-bit value.
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// 480 in two bytes gives 01 E0. `bytes` may be at most 4, since shifting a 32-bit value by 32 or
// more is undefined.
void PutBE(ByteBuffer& out, std::uint32_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

ByteBuffer Cat(std::initializer_list<ByteBuffer> parts) {
  ByteBuffer all;
  for (const ByteBuffer& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Track& Track::Ev(std::uint32_t delta, std::initializer_list<int> bytes) {
  PutVarLen(events_, delta);
  return Raw(bytes);
}

Track& Track::Channel(std::uint32_t delta, int status, int data1, int data2, bool writeStatus) {
  PutVarLen(events_, delta);
  // With running status on, 0x90 60 100 and then, 10 ticks later, 0x90 60 0 come out as 00 90 3C
  // 64 0A 3C 00. last_ is updated even while running status is off, so the first event after
  // switching it on can already lose its status byte.
  if (writeStatus || !running_ || status != last_) events_.push_back(static_cast<std::uint8_t>(status));
  last_ = status;
  events_.push_back(static_cast<std::uint8_t>(data1));
  if (data2 >= 0) events_.push_back(static_cast<std::uint8_t>(data2));
  return *this;
}

Track& Track::RunningStatus(bool on) {
  running_ = on;
  return *this;
}

Track& Track::Meta(std::uint32_t delta, int type, const std::string& data) {
  PutVarLen(events_, delta);
  events_.push_back(0xFF);
  events_.push_back(static_cast<std::uint8_t>(type));
  PutVarLen(events_, static_cast<std::uint32_t>(data.size()));
  events_.insert(events_.end(), data.begin(), data.end());
  return *this;
}

Track& Track::Raw(std::initializer_list<int> bytes) {
  for (int b : bytes) events_.push_back(static_cast<std::uint8_t>(b));
  return *this;
}

Track& Track::Raw(const ByteBuffer& bytes) {
  events_.insert(events_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteBuffer Track::Chunk(std::string_view tag, std::int64_t claimedLength) const {
  // The qualifier is needed: inside the class, plain Chunk finds this member and hides the free
  // function.
  return smf::Chunk(events_, tag, claimedLength);
}

ByteBuffer Header(std::uint32_t length, int format, int trackCount, int division, const ByteBuffer& extra) {
  ByteBuffer out{'M', 'T', 'h', 'd'};
  PutBE(out, length, 4);
  PutBE(out, static_cast<std::uint32_t>(format), 2);
  PutBE(out, static_cast<std::uint32_t>(trackCount), 2);
  PutBE(out, static_cast<std::uint32_t>(division), 2);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

ByteBuffer Chunk(const ByteBuffer& body, std::string_view tag, std::int64_t claimedLength) {
  ByteBuffer out(tag.begin(), tag.end());
  // Only a negative claim means the true size; a claim of 0 is written as 0, with the whole body
  // still following.
  PutBE(out, static_cast<std::uint32_t>(claimedLength >= 0 ? claimedLength : static_cast<std::int64_t>(body.size())),
        4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ByteBuffer File(int format, int division, const std::vector<ByteBuffer>& chunks, int trackCount,
                const ByteBuffer& extraHeader) {
  // The 6 counts the three two-byte fields, so two extra bytes make the length 8.
  ByteBuffer out = Header(static_cast<std::uint32_t>(6 + extraHeader.size()), format,
                          trackCount >= 0 ? trackCount : static_cast<int>(chunks.size()), division, extraHeader);
  for (const ByteBuffer& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

ByteBuffer OneTrack(const Track& track, int format, int division) { return File(format, division, {track.Chunk()}); }

}  // namespace smf
