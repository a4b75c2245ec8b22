#pragma once
// A plain single-pass model of the MIDI import, the yardstick of its speed: the
// same BIN sequence as ConvertMidToBin with its default options (loop points fixed,
// no standardizing), written the way a C programmer would write it in one sitting.
// The tracks of a format-1 file are merged by a scan of every track for the
// earliest one, each event becomes its record as it is read, and the loop points
// are fixed on the way: every tick's records are gone through once the tick is
// over, while they are still in cache.
//
// It covers what the benchmarks' files hold: format 1 with ticks per quarter
// note, a loop whose first marker opens it. For anything else it gives 0, as it
// does for a file that cannot be read; the benchmarks check that it gives what
// the import gives.
#include <cstddef>
#include <cstdint>

// Room the model needs for the sequence of a `size`-byte file.
std::size_t ModelImportCapacity(std::size_t size);

// Writes the BIN sequence of the MIDI file in[0 .. size) to out[0 .. capacity) and
// returns its length, or 0.
std::size_t ModelImport(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity);
