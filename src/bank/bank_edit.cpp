/*
 * Records a bank change as whole before and after copies, and writes either side back.
 * CaptureBankState and DiffBank both read slots through Capture, so the two sides compare like
 * with like. Undo and redo overwrite without checking what the bank holds now, so steps must be
 * undone newest first, or a later edit of the same slot is lost.
 */
#include "bank/bank_edit.h"

#include <algorithm>
#include <utility>

namespace {

SlotContent Capture(const SongBank& bank, int id) {
  const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
  // A negative size counts as 0 and one beyond the data is cut: size 10 over 8 bytes captures 8.
  const std::size_t size = std::min(static_cast<std::size_t>(std::max(slot.size, 0)), slot.data.size());
  return SlotContent{ByteBuffer(slot.data.begin(), slot.data.begin() + static_cast<std::ptrdiff_t>(size)),
                     slot.modified, bank.imageVersion};
}

void Put(SongBank& bank, int id, const SlotContent& content) {
  SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
  slot.data = content.data;
  slot.size = static_cast<std::int32_t>(content.data.size());
  // Needs the new bytes and size already in place, as SlotMatchesImage compares them. A slot
  // captured unmodified under image 1 becomes modified if image 2 holds other bytes for it.
  slot.modified = content.imageVersion == bank.imageVersion ? content.modified : !SlotMatchesImage(bank, id);
}

void PutInitBlock(SongBank& bank, const ByteBuffer& block) {
  if (block.size() != static_cast<std::size_t>(kInitDataSize) ||
      !InBounds(bank.image.size(), kInitDataOffset, kInitDataSize))
    return;
  std::copy(block.begin(), block.end(), bank.image.begin() + kInitDataOffset);
}

}  // namespace

BankState CaptureBankState(const SongBank& bank) {
  BankState state;
  for (int id = 0; id < kSongCount; ++id) state.slots[static_cast<std::size_t>(id)] = Capture(bank, id);
  state.initData = StoredInitData(bank.image);
  return state;
}

BankEdit DiffBank(std::string name, const BankState& before, const SongBank& bank) {
  BankEdit edit;
  edit.name = std::move(name);
  for (int id = 0; id < kSongCount; ++id) {
    const SlotContent& was = before.slots[static_cast<std::size_t>(id)];
    SlotContent now = Capture(bank, id);
    // The image version is not compared, so a new image alone makes no SlotEdit.
    if (now.data != was.data || now.modified != was.modified) edit.slots.push_back(SlotEdit{id, was, std::move(now)});
  }
  ByteBuffer block = StoredInitData(bank.image);
  if (block != before.initData) {
    edit.initBefore = before.initData;
    edit.initAfter = std::move(block);
  }
  return edit;
}

void UndoEdit(SongBank& bank, const BankEdit& edit) {
  for (const SlotEdit& slot : edit.slots) Put(bank, slot.id, slot.before);
  if (edit.initBefore != edit.initAfter) PutInitBlock(bank, edit.initBefore);
}

void RedoEdit(SongBank& bank, const BankEdit& edit) {
  for (const SlotEdit& slot : edit.slots) Put(bank, slot.id, slot.after);
  if (edit.initBefore != edit.initAfter) PutInitBlock(bank, edit.initAfter);
}

bool SlotMatchesImage(const SongBank& bank, int id) {
  if (id < 0 || id >= kSongCount) return false;
  const auto i = static_cast<std::size_t>(id);
  // Signed 64-bit, so an address below the bias gives a negative offset instead of wrapping to a
  // large one.
  const std::int64_t offset = static_cast<std::int64_t>(bank.table[i].songAddress) - kSongAddressBias;
  const std::int64_t size = bank.table[i].packedSize;
  const SongSlot& slot = bank.slots[i];
  if (!InBounds(bank.image.size(), offset, size) || slot.size != size || !InBounds(slot.data.size(), 0, slot.size))
    return false;
  return std::equal(slot.data.begin(), slot.data.begin() + slot.size, bank.image.begin() + offset);
}
