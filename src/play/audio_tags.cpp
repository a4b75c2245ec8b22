#include "play/audio_tags.h"

#include <array>
#include <limits>

namespace {

constexpr std::size_t kOggHeader = 27;  // up to the segment count, inclusive
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kSequenceAt = 18;
constexpr std::size_t kCrcAt = 22;
constexpr std::uint8_t kContinued = 1;
constexpr std::uint64_t kNoGranule = std::numeric_limits<std::uint64_t>::max();

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

void PutU32At(ByteBuffer& b, std::size_t at, std::uint32_t v) { PutU32LE(b.data() + at, v); }

void AppendU32LE(ByteBuffer& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One page of a file: where it lies and its lacing values.
struct Page {
  std::size_t offset = 0;
  std::size_t headerSize = 0;  // kOggHeader + segments
  std::size_t bodySize = 0;
};

// Every page of `file`, back to back to its end; false when it is not so.
bool ReadPages(const ByteBuffer& file, std::vector<Page>& pages) {
  std::size_t at = 0;
  while (at < file.size()) {
    if (!InBounds(file.size(), static_cast<std::int64_t>(at), kOggHeader) ||
        !BytesEqual(file, static_cast<std::int64_t>(at), "OggS") || file[at + 4] != 0)
      return false;
    Page page;
    page.offset = at;
    const std::size_t segments = file[at + 26];
    page.headerSize = kOggHeader + segments;
    if (!InBounds(file.size(), static_cast<std::int64_t>(at), static_cast<std::int64_t>(page.headerSize))) return false;
    for (std::size_t i = 0; i < segments; ++i) page.bodySize += file[at + kOggHeader + i];
    if (!InBounds(file.size(), static_cast<std::int64_t>(at),
                  static_cast<std::int64_t>(page.headerSize + page.bodySize)))
      return false;
    pages.push_back(page);
    at += page.headerSize + page.bodySize;
  }
  return !pages.empty();
}

// The page's CRC field set for its bytes [at, at + size).
void SealPage(ByteBuffer& file, std::size_t at, std::size_t size) {
  PutU32At(file, at + kCrcAt, 0);
  PutU32At(file, at + kCrcAt, OggCrc(file.data() + at, size));
}

// The header packets of a Vorbis stream and the page after the last of them.
struct VorbisHeaders {
  std::vector<ByteBuffer> packets;  // identification, comment, setup
  std::size_t audioPage = 0;        // the first page after them
};

bool ReadVorbisHeaders(const ByteBuffer& file, const std::vector<Page>& pages, VorbisHeaders& out) {
  ByteBuffer packet;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const Page& page = pages[p];
    const std::size_t segments = page.headerSize - kOggHeader;
    std::size_t data = page.offset + page.headerSize;
    for (std::size_t s = 0; s < segments; ++s) {
      const std::uint8_t lacing = file[page.offset + kOggHeader + s];
      packet.insert(packet.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                    file.begin() + static_cast<std::ptrdiff_t>(data + lacing));
      data += lacing;
      if (lacing == 255) continue;
      out.packets.push_back(std::move(packet));
      packet.clear();
      if (out.packets.size() == 3) {
        // The audio must begin on a page of its own.
        if (s + 1 != segments) return false;
        out.audioPage = p + 1;
        static const char* const kKinds[] = {"\x01vorbis", "\x03vorbis", "\x05vorbis"};
        for (int k = 0; k < 3; ++k)
          if (!BytesEqual(out.packets[static_cast<std::size_t>(k)], 0, kKinds[k])) return false;
        return true;
      }
    }
  }
  return false;
}

// The comment packet with `comments` after its own; false when it does not read.
bool WithComments(const ByteBuffer& packet, const std::vector<std::string>& comments, ByteBuffer& out) {
  std::uint32_t vendor = 0, count = 0;
  std::int64_t at = 7;
  if (!ReadU32LE(packet, at, vendor) || !InBounds(packet.size(), at + 4, vendor)) return false;
  at += 4 + vendor;
  const std::int64_t countAt = at;
  if (!ReadU32LE(packet, at, count)) return false;
  at += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!ReadU32LE(packet, at, length) || !InBounds(packet.size(), at + 4, length)) return false;
    at += 4 + length;
  }
  if (!InBounds(packet.size(), at, 1) || (packet[static_cast<std::size_t>(at)] & 1) == 0) return false;
  out.assign(packet.begin(), packet.begin() + at);
  PutU32At(out, static_cast<std::size_t>(countAt), count + static_cast<std::uint32_t>(comments.size()));
  for (const std::string& comment : comments) {
    AppendU32LE(out, static_cast<std::uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
  }
  out.push_back(1);
  return true;
}

// Pages holding `packets` one after the other, each page ending where its 255
// lacing values or the last packet end, from page number `sequence` on.
void AppendHeaderPages(const std::vector<const ByteBuffer*>& packets, std::uint32_t serial, std::uint32_t& sequence,
                       ByteBuffer& out) {
  // Each packet as its lacing values: full segments, then one shorter (maybe 0).
  struct Segment {
    std::size_t packet, offset, size;
  };
  std::vector<Segment> segments;
  for (std::size_t p = 0; p < packets.size(); ++p) {
    const std::size_t size = packets[p]->size();
    for (std::size_t at = 0;; at += 255) {
      const std::size_t n = std::min<std::size_t>(255, size - at);
      segments.push_back({p, at, n});
      if (n < 255) break;
    }
  }
  std::size_t next = 0;
  while (next < segments.size()) {
    const std::size_t count = std::min<std::size_t>(255, segments.size() - next);
    const std::size_t at = out.size();
    const bool continued = segments[next].offset > 0;
    bool ends = false;
    for (std::size_t i = next; i < next + count; ++i) ends = ends || segments[i].size < 255;
    out.insert(out.end(), {'O', 'g', 'g', 'S', 0, static_cast<std::uint8_t>(continued ? kContinued : 0)});
    const std::uint64_t granule = ends ? 0 : kNoGranule;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(granule >> (8 * i)));
    AppendU32LE(out, serial);
    AppendU32LE(out, sequence++);
    AppendU32LE(out, 0);
    out.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = next; i < next + count; ++i) out.push_back(static_cast<std::uint8_t>(segments[i].size));
    for (std::size_t i = next; i < next + count; ++i) {
      const ByteBuffer& packet = *packets[segments[i].packet];
      out.insert(out.end(), packet.begin() + static_cast<std::ptrdiff_t>(segments[i].offset),
                 packet.begin() + static_cast<std::ptrdiff_t>(segments[i].offset + segments[i].size));
    }
    SealPage(out, at, out.size() - at);
    next += count;
  }
}

// Appends the page as it is but for its serial and sequence number.
void AppendPage(const ByteBuffer& file, const Page& page, std::uint32_t serial, std::uint32_t sequence,
                ByteBuffer& out) {
  const std::size_t at = out.size();
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(page.offset),
             file.begin() + static_cast<std::ptrdiff_t>(page.offset + page.headerSize + page.bodySize));
  PutU32At(out, at + kSerialAt, serial);
  PutU32At(out, at + kSequenceAt, sequence);
  SealPage(out, at, page.headerSize + page.bodySize);
}

}  // namespace

std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size) {
  const std::array<std::uint32_t, 256>& table = CrcTable();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

bool AddFlacComments(ByteBuffer& file, const std::vector<std::string>& comments) {
  if (!BytesEqual(file, 0, "fLaC")) return false;
  // The blocks: where each begins, and the comment block if there is one.
  std::vector<std::size_t> blocks;
  std::size_t comment = SIZE_MAX;
  std::size_t at = 4;
  for (;;) {
    if (!InBounds(file.size(), static_cast<std::int64_t>(at), 4)) return false;
    const std::size_t length = (std::size_t{file[at + 1]} << 16) | (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (!InBounds(file.size(), static_cast<std::int64_t>(at + 4), static_cast<std::int64_t>(length))) return false;
    if ((file[at] & 0x7F) == 4 && comment == SIZE_MAX) comment = blocks.size();
    blocks.push_back(at);
    const bool last = (file[at] & 0x80) != 0;
    at += 4 + length;
    if (last) break;
  }
  if ((file[4] & 0x7F) != 0) return false;  // STREAMINFO comes first

  // The new comment block's data: the old one's with ours after its own.
  ByteBuffer data;
  std::size_t replaced = 0, replacedSize = 0;
  if (comment != SIZE_MAX) {
    const std::size_t b = blocks[comment];
    const std::size_t length = (std::size_t{file[b + 1]} << 16) | (std::size_t{file[b + 2]} << 8) | file[b + 3];
    // Read as an Ogg comment packet without its 7-byte head and framing byte.
    ByteBuffer packet = {'\x03', 'v', 'o', 'r', 'b', 'i', 's'};
    packet.insert(packet.end(), file.begin() + static_cast<std::ptrdiff_t>(b + 4),
                  file.begin() + static_cast<std::ptrdiff_t>(b + 4 + length));
    packet.push_back(1);
    ByteBuffer extended;
    if (!WithComments(packet, comments, extended)) return false;
    data.assign(extended.begin() + 7, extended.end() - 1);
    replaced = b;
    replacedSize = 4 + length;
  } else {
    static constexpr std::string_view kVendor = "Tarrow MIDI Tool";
    ByteBuffer packet = {'\x03', 'v', 'o', 'r', 'b', 'i', 's'};
    AppendU32LE(packet, static_cast<std::uint32_t>(kVendor.size()));
    packet.insert(packet.end(), kVendor.begin(), kVendor.end());
    AppendU32LE(packet, 0);
    packet.push_back(1);
    ByteBuffer extended;
    if (!WithComments(packet, comments, extended)) return false;
    data.assign(extended.begin() + 7, extended.end() - 1);
    const std::size_t streamInfoLength = (std::size_t{file[5]} << 16) | (std::size_t{file[6]} << 8) | file[7];
    replaced = 4 + 4 + streamInfoLength;  // inserted right after STREAMINFO
    replacedSize = 0;
  }
  if (data.size() >= (std::size_t{1} << 24)) return false;

  // The block is the last when it replaces the last one, or is inserted after
  // STREAMINFO standing alone.
  const bool last = comment != SIZE_MAX ? comment + 1 == blocks.size() : blocks.size() == 1;
  ByteBuffer block = {static_cast<std::uint8_t>((last ? 0x80 : 0) | 4), static_cast<std::uint8_t>(data.size() >> 16),
                      static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())};
  block.insert(block.end(), data.begin(), data.end());
  ByteBuffer out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(replaced));
  if (comment == SIZE_MAX && blocks.size() == 1) out[4] &= 0x7F;  // STREAMINFO is no longer the last
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(replaced + replacedSize), file.end());
  file = std::move(out);
  return true;
}

std::uint32_t OggSerialOf(const ByteBuffer& file) {
  // FNV-1a over the pages' bodies: what the encoder made, without the serial it drew.
  std::uint32_t hash = 2166136261u;
  auto add = [&hash](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  };
  std::vector<Page> pages;
  if (ReadPages(file, pages)) {
    for (const Page& page : pages) add(file.data() + page.offset + page.headerSize, page.bodySize);
  } else {
    add(file.data(), file.size());
  }
  return hash;
}

bool RewriteOggVorbis(ByteBuffer& file, std::uint32_t serial, const std::vector<std::string>& comments) {
  std::vector<Page> pages;
  if (!ReadPages(file, pages)) return false;
  const std::uint32_t first = GetU32LE(file.data() + pages[0].offset + kSerialAt);
  for (const Page& page : pages)
    if (GetU32LE(file.data() + page.offset + kSerialAt) != first) return false;  // one stream only
  VorbisHeaders headers;
  if (!ReadVorbisHeaders(file, pages, headers)) return false;
  // The identification header alone on the first page, as libvorbis writes it.
  if (pages[0].headerSize - kOggHeader != 1 + headers.packets[0].size() / 255) return false;

  ByteBuffer out;
  out.reserve(file.size() + 256);
  std::uint32_t sequence = 0;
  std::size_t from = 1;
  AppendPage(file, pages[0], serial, sequence++, out);
  if (!comments.empty()) {
    ByteBuffer comment;
    if (!WithComments(headers.packets[1], comments, comment)) return false;
    AppendHeaderPages({&comment, &headers.packets[2]}, serial, sequence, out);
    from = headers.audioPage;
  }
  for (std::size_t p = from; p < pages.size(); ++p) AppendPage(file, pages[p], serial, sequence++, out);
  file = std::move(out);
  return true;
}
