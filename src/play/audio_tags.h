#pragma once
// What the encoder leaves to be set in an encoded file: comments of our own in
// FLAC and Ogg Vorbis (libsndfile writes only its fixed set of titles), and the
// stream serial of an Ogg file (libsndfile draws it from the clock).
//
// FLAC: "fLaC", then metadata blocks, each a byte of flags (bit 7: the last
// block) and type (4 = VORBIS_COMMENT), a 24-bit big-endian length and its data;
// the frames follow the last block. The comments go into the file's
// VORBIS_COMMENT block, which is made right after STREAMINFO when there is none.
//
// Ogg: pages, each "OggS", version 0, a header-type byte (1: the page continues
// a packet), the granule position (64 bits), the stream serial (32), the page
// sequence number (32) and the CRC (32; all little-endian), the count of
// segments and their lacing values, then the segments. A packet is a run of
// segments ended by one shorter than 255 bytes. The CRC is the Ogg CRC-32
// (polynomial 0x04C11DB7, MSB first, no reflection, initial 0) of the whole page
// with the CRC field zero. A Vorbis stream begins with three header packets
// (identification, comment, setup); libvorbis puts the first on a page of its own
// and the other two on the pages after it, and the audio begins on a new page.
// The comment packet is 0x03 "vorbis", the vendor string (32-bit length, bytes),
// the count of comments and each one (32-bit length, "KEY=value"), and a
// framing byte 1.
//
// Both rewrites check every length against the bytes that hold it and leave the
// file as it was when it is not what they describe.
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

// The Ogg CRC-32 of `size` bytes.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size);

// Adds "KEY=value" comments to a FLAC file. False, the file unchanged, when it
// is not a FLAC file of metadata blocks.
bool AddFlacComments(ByteBuffer& file, const std::vector<std::string>& comments);

// Gives every page of a single Ogg Vorbis stream the serial `serial` and adds
// `comments` to its comment header (none: only the serial changes). False, the
// file unchanged, when it is not such a stream.
bool RewriteOggVorbis(ByteBuffer& file, std::uint32_t serial, const std::vector<std::string>& comments);

// The serial an Ogg file is given: one taken from its content, so the same
// audio gives the same file and different files different serials.
std::uint32_t OggSerialOf(const ByteBuffer& file);
