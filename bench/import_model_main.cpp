// The plain model of the import as a whole process, for bench/mid2bin_vs_midicsv.sh:
// reads a MIDI file, writes its BIN sequence with open, write, fsync and close.
//   tarrow_bench_import_model INPUT.mid OUTPUT.bin
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "import_model.h"

// Exit status 2 means a wrong argument count, 1 a failed read, conversion or write, and 0 comes
// only after the output is synced and closed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.mid OUTPUT.bin\n", argv[0]);
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // An empty input still asks for one byte, since malloc(0) may return null; ModelImport then
  // refuses it as shorter than 14 bytes.
  auto* file = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(in, file + got, size - got);
    if (n <= 0) {
      std::perror(argv[1]);
      return 1;
    }
    got += static_cast<std::size_t>(n);
  }
  close(in);
  // A 1000-byte input gets 16 + 8 * (500 + 260) = 6096 bytes.
  const std::size_t capacity = ModelImportCapacity(size);
  auto* bin = static_cast<std::uint8_t*>(std::malloc(capacity));
  const std::size_t length = ModelImport(file, size, bin, capacity);
  if (length == 0) {
    std::fprintf(stderr, "%s: not a file the model reads\n", argv[1]);
    return 1;
  }
  // Opened only after the conversion succeeded, because O_TRUNC would otherwise empty an existing
  // output for a refused input.
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::size_t put = 0;
  while (out >= 0 && put < length) {
    const ssize_t n = write(out, bin + put, length - put);
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  // The order matters: fsync needs the descriptor still open, and a short write skips both calls.
  if (out < 0 || put != length || fsync(out) != 0 || close(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::free(bin);
  std::free(file);
  return 0;
}
