#pragma once
// Large buffers that are filled once, front to back, right after they are made (a
// song unpacked, the song model's events and notes): where the system backs
// memory with large pages when asked to, they ask for them. The first write then
// maps 2 MiB at a time instead of 4 KiB (the model of a million-record song takes
// some 6,000 page faults less, a few milliseconds on a busy machine), and reading
// them again needs fewer TLB entries. Only a hint: nothing changes but the speed.
#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// Below this, a buffer gains too little for the system call.
inline constexpr std::size_t kLargePageBufferBytes = std::size_t{4} << 20;

// Asks for large pages under the whole pages of [data, data + bytes), which
// nothing has touched yet; elsewhere, or for a smaller buffer, nothing happens.
inline void PreferLargePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (data == nullptr || bytes < kLargePageBufferBytes) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// The same for the room `buffer` has reserved.
template <typename T>
void PreferLargePages(std::vector<T>& buffer) {
  PreferLargePages(buffer.data(), buffer.capacity() * sizeof(T));
}
