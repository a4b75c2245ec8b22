// The plain model of the import (import_model.h), in C style: fixed arrays,
// pointers and one loop per step.
#include "import_model.h"

#include <cstdlib>
#include <cstring>

namespace {

// ------------------------------------------------------------------ reading

struct ModelTrack {
  const std::uint8_t* p;    // the next unread byte
  const std::uint8_t* end;  // the end of the chunk
  std::uint32_t next;       // the tick of the next event, its delta already read
  std::uint8_t running;
};

// A variable-length number of at most four bytes; 0 when it runs past `end`.
int ReadNumber(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4 && p + i < end; ++i) {
    v = (v << 7) | (p[i] & 0x7Fu);
    if ((p[i] & 0x80) == 0) {
      *value = v;
      return i + 1;
    }
  }
  return 0;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// 1 loop begin, 2 loop end, 0 neither: spaces dropped, upper case, first keyword that matches.
int MarkerKind(const std::uint8_t* text, std::uint32_t length) {
  char head[10];
  int n = 0;
  for (std::uint32_t i = 0; i < length && n < 9; ++i) {
    char c = static_cast<char>(text[i]);
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    head[n++] = c;
  }
  head[n] = 0;
  static const char* const kWords[] = {"LOOPSTART", "LOOPEND", "START", "END", "LOOPFROM", "LOOPTO"};
  static const int kKinds[] = {1, 2, 1, 2, 1, 2};
  for (int k = 0; k < 6; ++k)
    if (std::strncmp(head, kWords[k], std::strlen(kWords[k])) == 0) return kKinds[k];
  return 0;
}

// ------------------------------------------------------------- held notes

// The notes sounding, oldest first, as a list of at most 256 nodes, and per
// (channel, note) the list of its own nodes, so a note-off finds its note at once.
struct Held {
  std::uint16_t key[257];  // note * 16 + channel (a data byte may have its top bit set)
  std::uint16_t prev[257], next[257], sameNext[257];
  std::uint16_t head, tail, count, freeList;
  std::uint16_t keyHead[4096], keyTail[4096];
};
constexpr std::uint16_t kNil = 0xFFFF;

void HeldClear(Held* h) {
  h->head = h->tail = kNil;
  h->count = 0;
  for (int i = 0; i < 257; ++i) h->next[i] = static_cast<std::uint16_t>(i + 1 < 257 ? i + 1 : kNil);
  h->freeList = 0;
  for (int i = 0; i < 4096; ++i) h->keyHead[i] = h->keyTail[i] = kNil;
}

// Unlinks the oldest node of its key, which is `n`.
void HeldDropOldestOfKey(Held* h, std::uint16_t n) {
  const std::uint16_t k = h->key[n];
  h->keyHead[k] = h->sameNext[n];
  if (h->keyHead[k] == kNil) h->keyTail[k] = kNil;
  if (h->prev[n] != kNil)
    h->next[h->prev[n]] = h->next[n];
  else
    h->head = h->next[n];
  if (h->next[n] != kNil)
    h->prev[h->next[n]] = h->prev[n];
  else
    h->tail = h->prev[n];
  h->next[n] = h->freeList;
  h->freeList = n;
  --h->count;
}

void HeldAdd(Held* h, std::uint16_t k) {
  if (h->count == 256)
    for (int i = 0; i < 192; ++i) HeldDropOldestOfKey(h, h->head);
  const std::uint16_t n = h->freeList;
  h->freeList = h->next[n];
  h->key[n] = k;
  h->prev[n] = h->tail;
  h->next[n] = kNil;
  if (h->tail != kNil)
    h->next[h->tail] = n;
  else
    h->head = n;
  h->tail = n;
  h->sameNext[n] = kNil;
  if (h->keyTail[k] != kNil)
    h->sameNext[h->keyTail[k]] = n;
  else
    h->keyHead[k] = n;
  h->keyTail[k] = n;
  ++h->count;
}

void HeldRelease(Held* h, std::uint16_t k) {
  if (h->keyHead[k] != kNil) HeldDropOldestOfKey(h, h->keyHead[k]);
}

// ----------------------------------------------------------------- writing

struct Writer {
  std::uint8_t* out;
  std::size_t capacity;
  std::uint32_t records;
  std::uint32_t lastTick;    // the tick of the last record
  std::uint32_t groupFirst;  // the first record of the current tick
  int groupMarkers;          // loop markers among the current tick's records
  int markers;               // loop markers of the earlier ticks
  bool loopOpen, looped, done, failed;
  std::uint32_t loopStart;
  Held held;
  bool startHeld[4096];  // the keys held at the loop start
};

std::uint8_t* RecordAt(Writer* w, std::uint32_t i) { return w->out + 16 + 8 * static_cast<std::size_t>(i); }
bool IsMarker(const std::uint8_t* r) { return r[7] == 2; }
bool IsNoteOn(const std::uint8_t* r) { return r[7] == 0 && (r[4] & 0xF0) == 0x90 && r[6] != 0; }
bool IsNoteOff(const std::uint8_t* r) {
  return r[7] == 0 && ((r[4] & 0xF0) == 0x80 || ((r[4] & 0xF0) == 0x90 && r[6] == 0));
}

// The loop end at record `m`: the notes struck inside the loop and still held
// end just before it, and the list ends with it.
void CloseLoop(Writer* w, std::uint32_t m) {
  std::uint8_t marker[8];
  std::memcpy(marker, RecordAt(w, m), 8);
  std::uint32_t added = 0;
  for (std::uint16_t n = w->held.head; n != kNil; n = w->held.next[n]) {
    const std::uint16_t k = w->held.key[n];
    if (w->startHeld[k]) continue;
    std::uint8_t* r = RecordAt(w, m + added);
    PutLe32(r, added == 0 ? GetLe32(marker) : 0);
    r[4] = static_cast<std::uint8_t>(0x90 | (k & 15));
    r[5] = static_cast<std::uint8_t>(k >> 4);
    r[6] = 0;
    r[7] = 0;
    ++added;
  }
  std::uint8_t* r = RecordAt(w, m + added);
  std::memcpy(r, marker, 8);
  if (added > 0) PutLe32(r, 0);
  w->records = m + added + 1;
  w->done = true;
}

// Puts the records of a loop-marker tick in the order the loop needs: the
// note-offs ahead of the marker, then the marker, then at the loop start all the
// rest, at the loop end the note-ons that stood before it (and so are cut), then
// what stood after it. Only the events move; the delta times stay in place.
void ReorderTick(Writer* w, std::uint32_t first, std::uint32_t end, bool atStart) {
  std::uint32_t m = first;
  while (!IsMarker(RecordAt(w, m))) ++m;
  const std::uint32_t n = end - first;
  std::uint32_t* events = static_cast<std::uint32_t*>(std::malloc(4 * static_cast<std::size_t>(n)));
  std::uint32_t at = 0;
  for (int cls = 1; cls <= 5; ++cls) {
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint8_t* r = RecordAt(w, i);
      int c;
      if (i == m)
        c = 3;
      else if (i < m)
        c = (atStart ? IsNoteOff(r) : !IsNoteOn(r)) ? 1 : 4;
      else
        c = IsNoteOff(r) ? 2 : 5;
      if (c == cls) events[at++] = GetLe32(r + 4);
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) PutLe32(RecordAt(w, first + i) + 4, events[i]);
  std::free(events);
}

// A tick is over: its records [groupFirst, records) go through the held notes.
void EndTick(Writer* w) {
  const std::uint32_t first = w->groupFirst;
  const std::uint32_t end = w->records;
  if (w->groupMarkers > 0) ReorderTick(w, first, end, w->markers == 0);
  for (std::uint32_t i = first; i < end && !w->done; ++i) {
    const std::uint8_t* r = RecordAt(w, i);
    if (r[7] == 0) {
      const std::uint16_t key = static_cast<std::uint16_t>(r[5] * 16 + (r[4] & 15));
      if (IsNoteOn(r))
        HeldAdd(&w->held, key);
      else if (IsNoteOff(r))
        HeldRelease(&w->held, key);
    } else if (IsMarker(r)) {
      if (w->markers++ == 0) {
        w->loopStart = i;
        for (int k = 0; k < 4096; ++k) w->startHeld[k] = w->held.keyHead[k] != kNil;
      } else {
        CloseLoop(w, i);
      }
    }
  }
  w->groupFirst = w->records;
  w->groupMarkers = 0;
}

void Emit(Writer* w, std::uint32_t tick, std::uint32_t event) {
  if (w->done) return;
  if (tick != w->lastTick && w->records > w->groupFirst) {
    EndTick(w);
    if (w->done) return;
  }
  if (16 + 8 * (static_cast<std::size_t>(w->records) + 1 + 257) > w->capacity) {
    w->failed = true;
    w->done = true;
    return;
  }
  std::uint8_t* r = RecordAt(w, w->records++);
  PutLe32(r, tick - w->lastTick);
  PutLe32(r + 4, event);
  w->lastTick = tick;
  if ((event >> 24) == 2) {
    // Fixing follows the loop only when its first marker opens it.
    if (w->markers + w->groupMarkers == 0 && !w->loopOpen) w->failed = true;
    ++w->groupMarkers;
  }
}

std::uint32_t Word(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2, std::uint8_t type) {
  return std::uint32_t{e0} | (std::uint32_t{e1} << 8) | (std::uint32_t{e2} << 16) | (std::uint32_t{type} << 24);
}

// Reads the event at t->p on `tick` and writes its record; false when it cannot be read.
bool TakeEvent(Writer* w, ModelTrack* t, std::uint32_t tick) {
  const std::uint8_t* p = t->p;
  if (p >= t->end) return false;
  std::uint8_t status = *p;
  if (status & 0x80) {
    ++p;
    if (status < 0xF0) t->running = status;
  } else {
    status = t->running;
    if (status == 0) return false;
  }
  if (status < 0xF0) {
    const int kind = status >> 4;
    const int length = (kind == 0xC || kind == 0xD) ? 1 : 2;
    if (t->end - p < length) return false;
    const std::uint8_t d1 = p[0];
    const std::uint8_t d2 = length == 2 ? p[1] : 0;
    t->p = p + length;
    if (kind == 0xB && d1 == 111) {
      w->loopOpen = !w->loopOpen;
      w->looped = w->looped || w->loopOpen;
      Emit(w, tick, Word(0, 0, 0, 2));
    } else {
      Emit(w, tick, Word(status, d1, d2, 0));
    }
    return true;
  }
  if (status != 0xF0 && status != 0xFF) return false;
  std::uint8_t type = 0;
  if (status == 0xFF) {
    if (p >= t->end) return false;
    type = *p++;
  }
  std::uint32_t length = 0;
  const int n = ReadNumber(p, t->end, &length);
  if (n == 0 || length > static_cast<std::size_t>(t->end - (p + n))) return false;
  const std::uint8_t* data = p + n;
  t->p = data + length;
  if (status == 0xFF && type == 0x51 && length >= 3) {
    Emit(w, tick, Word(data[2], data[1], data[0], 1));
  } else if (status == 0xFF && type == 0x06) {
    const int kind = MarkerKind(data, length);
    if (kind != 0) {
      w->loopOpen = kind == 1;
      w->looped = w->looped || w->loopOpen;
      Emit(w, tick, Word(0, 0, 0, 2));
    }
  }
  return true;
}

}  // namespace

std::size_t ModelImportCapacity(std::size_t size) { return 16 + 8 * (size / 2 + 260); }

std::size_t ModelImport(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
  if (size < 14 || std::memcmp(in, "MThd", 4) != 0) return 0;
  const std::uint32_t headerLength = Be32(in + 4);
  if (headerLength < 6 || headerLength > size - 8) return 0;
  const int format = (in[8] << 8) | in[9];
  const int count = (in[10] << 8) | in[11];
  const int division = (in[12] << 8) | in[13];
  if (format != 1 || division >= 0x8000) return 0;

  ModelTrack* tracks =
      static_cast<ModelTrack*>(std::malloc(sizeof(ModelTrack) * static_cast<std::size_t>(count > 0 ? count : 1)));
  Writer* w = static_cast<Writer*>(std::calloc(1, sizeof(Writer)));
  const std::uint8_t* end = in + size;
  const std::uint8_t* chunk = in + 8 + headerLength;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    if (end - chunk < 8 || std::memcmp(chunk, "MTrk", 4) != 0 ||
        Be32(chunk + 4) > static_cast<std::size_t>(end - chunk - 8)) {
      ok = false;
      break;
    }
    ModelTrack* t = &tracks[i];
    t->p = chunk + 8;
    t->end = chunk + 8 + Be32(chunk + 4);
    t->running = 0;
    t->next = 0;
    if (t->p < t->end) {
      const int n = ReadNumber(t->p, t->end, &t->next);
      if (n == 0) ok = false;
      t->p += n;
    }
    chunk = t->end;
  }

  w->out = out;
  w->capacity = capacity;
  HeldClear(&w->held);
  // The merge in passes, one per tick: the earliest tick of all tracks (a
  // finished track waits for tick 2^32 - 1), then on it every track in turn.
  std::uint32_t* next = static_cast<std::uint32_t*>(std::malloc(4 * static_cast<std::size_t>(count > 0 ? count : 1)));
  for (int i = 0; i < count; ++i) next[i] = tracks[i].p < tracks[i].end ? tracks[i].next : 0xFFFFFFFFu;
  std::uint32_t lastTick = 0;
  while (ok) {
    std::uint32_t tick = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) tick = next[i] < tick ? next[i] : tick;
    if (tick == 0xFFFFFFFFu) break;
    lastTick = tick;
    for (int i = 0; i < count && ok; ++i) {
      if (next[i] != tick) continue;
      ModelTrack* t = &tracks[i];
      // Its events on this tick, one after another.
      next[i] = 0xFFFFFFFFu;
      for (;;) {
        if (!TakeEvent(w, t, tick)) {
          ok = false;
          break;
        }
        if (t->p >= t->end) break;
        std::uint32_t delta = 0;
        const int n = ReadNumber(t->p, t->end, &delta);
        if (n == 0) {
          ok = false;
          break;
        }
        t->p += n;
        if (delta != 0) {
          next[i] = tick + delta;
          break;
        }
      }
    }
  }
  std::free(next);
  if (ok && w->loopOpen) Emit(w, lastTick, Word(0, 0, 0, 2));  // a loop never closed ends with the file
  if (ok && !w->done && w->records > w->groupFirst) EndTick(w);
  std::size_t length = 0;
  if (ok && !w->failed) {
    PutLe32(out, static_cast<std::uint32_t>(division));
    PutLe32(out + 4, w->records);
    PutLe32(out + 8, w->looped ? 1 : 0);
    PutLe32(out + 12, w->looped ? w->loopStart : 0);
    length = 16 + 8 * static_cast<std::size_t>(w->records);
  }
  std::free(w);
  std::free(tracks);
  return length;
}
