#pragma once
// An edit of the bank as a value: what one change did to the song slots and the
// SysEx block, kept so that it can be taken back and made again. A command takes a
// BankState before it changes the bank and DiffBank after; the window keeps the
// edit as an undo step, the command-line tool drops it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bank/song_bank.h"
#include "common/bytes.h"

// A slot as an edit saw it: its packed song and its modified flag, with the image
// that flag was about (SongBank::imageVersion).
struct SlotContent {
  ByteBuffer data;  // exactly the slot's `size` bytes
  bool modified = false;
  std::uint32_t imageVersion = 0;
  bool operator==(const SlotContent&) const = default;
};

struct SlotEdit {
  int id = 0;
  SlotContent before;
  SlotContent after;
};

// Everything an edit can change, taken before the change.
struct BankState {
  std::array<SlotContent, kSongCount> slots{};
  ByteBuffer initData;  // the block's 24 stored bytes; empty when the image holds none
};

struct BankEdit {
  std::string name;             // what the step is called: "Replace FM 04"
  std::vector<SlotEdit> slots;  // the slots that changed, in id order
  ByteBuffer initBefore;        // the SysEx block's stored bytes; both empty
  ByteBuffer initAfter;         // when the block did not change
  bool Empty() const { return slots.empty() && initBefore == initAfter; }
};

BankState CaptureBankState(const SongBank& bank);

// What changed from `before` to the bank as it is now, named `name`. A slot that
// got other bytes or another modified flag counts as changed.
BankEdit DiffBank(std::string name, const BankState& before, const SongBank& bank);

// Puts the bank back as it was before the edit, or as it was after it. A slot's
// modified flag comes back as it was while the library image is still the one the
// flag was about; after a save (a new image) the slot counts as modified exactly
// when its bytes differ from what the library now holds for it.
void UndoEdit(SongBank& bank, const BankEdit& edit);
void RedoEdit(SongBank& bank, const BankEdit& edit);

// True when the slot holds the bytes that the library image holds for the song,
// which is what Reset Track would give back.
bool SlotMatchesImage(const SongBank& bank, int id);
