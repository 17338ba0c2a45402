#pragma once

// The stack's report kept ready to copy: its entries as they will be
// written, updated at every push and pop.

#include "output.h"
#include "stack_costs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace stack_of_strings {

// The report's entries as the stack writes them (every string followed by
// the separator, top first), kept up to date as strings are pushed and
// popped, so that a report costs about what copying its bytes costs,
// however many strings are held: copying entry by entry is what bulk runs
// would otherwise spend their time on.
//
// Strings of up to kLongestRendered bytes are kept rendered, top first,
// each entry below the one pushed after it, in blocks: the first is
// reserved at creation with stack_costs::reservedBytesPerSlot() for each
// slot, room for the entry of a string that lives inside its std::string;
// past it the entries go on in blocks of kBlockBytes, each added only where
// the stack allows it, and none ever moved, so that a push costs the same
// however many strings are held. A report is then one copy a block.
//
// A longer string, and one whose entry found no room, is written straight
// from its slot: only where it stands among the rendered ones is kept, in
// a place at the low end of the first block. An entry goes in the first
// block only where that leaves room for the place of a string in every
// free slot, whatever was pushed and popped before; a string that finds
// no room is written from its slot. So a stack filled to the top with
// short strings needs nothing more.
//
// The blocks past the first are a cache: releaseBlocks() gives them back,
// and the strings whose entries were there are written from their slots
// from then on, as is every string pushed above them, until all of those
// have been popped.
//
// This relies on what the stack guarantees of its slots: they never move,
// and a popped slot keeps its text until a push overwrites it.
class RenderedEntries {
public:
  static constexpr std::string_view kSeparator = stack_costs::kSeparator;
  // The longest string kept rendered: past it, copying from the slot costs
  // no more than copying a rendered entry.
  static constexpr std::size_t kLongestRendered = 255;
  // What each block past the first holds.
  static constexpr std::size_t kBlockBytes = 64 * 1024UL;

  // Reserves the entries of `slots` strings, at most that many held, in
  // the slots from `firstSlot` on.
  RenderedEntries(std::size_t slots, const std::string* firstSlot);

  // `slot` now holds the string pushed on top of the others. False if its
  // entry needs a block more, which it has not been given (nothing is
  // done then: pushedGrowing() is to be called).
  [[nodiscard]] bool pushed(const std::string& slot);
  // The same, for an entry that needs a block more: it is added where
  // `blockAllowed`, and the entry is written from its slot where it is not, or
  // where the block cannot be had.
  void pushedGrowing(const std::string& slot, bool blockAllowed);
  // The top string, which `slot` still holds, was popped.
  void popped(const std::string& slot);
  // Gives back the blocks past the first; false where there were none.
  bool releaseBlocks();

  // What the next block would add to grownBytes().
  [[nodiscard]] std::size_t nextBlockBytes() const;

  // Writes every entry, top first.
  void write(Output& out) const {
    if (current == 0 && fromSlots == 0 && onTop == 0) {
      const Block& only = blocks.front();
      out.write({only.bytes.get() + only.from, only.size - only.from});
      return;
    }
    writeAll(out);
  }

  // The heap storage taken beyond what was made at creation (the first
  // block, and the place that says where it is): the blocks past the
  // first, and the list of them.
  [[nodiscard]] std::size_t grownBytes() const {
    return (blocks.size() - 1) * kBlockBytes +
           (blocks.capacity() - 1) * stack_costs::kBlockRecordBytes;
  }

private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
    std::size_t from;  // its entries are bytes[from, size)
    std::size_t below; // the rendered bytes of the blocks under it
  };
  // What the budget counts for each block's record.
  static_assert(sizeof(Block) == stack_costs::kBlockRecordBytes);
  // Where a string written from its slot stands, kept in the first block
  // in kPlaceBytes, the i-th from the bottom at bytes[i * kPlaceBytes]:
  // the slot's number, in 32 bits, then the rendered bytes under it.
  struct FromSlot {
    std::size_t slot;
    std::size_t renderedBelow;
  };
  static constexpr std::size_t kPlaceBytes = stack_costs::kFromSlotPlaceBytes;

  [[nodiscard]] std::size_t renderedBytes() const {
    const Block& top = blocks[current];
    return top.below + top.size - top.from;
  }
  // Whether the first block, holding `more` bytes besides, would still
  // have room for the place of a string in every slot then free.
  [[nodiscard]] bool firstHasRoomFor(std::size_t more) const;
  void render(Block& block, const std::string& slot);
  void writeFromSlot(const std::string& slot);
  [[nodiscard]] FromSlot fromSlot(std::size_t i) const;
  void writeAll(Output& out) const;

  std::vector<Block> blocks; // bottom first; those above `current` empty
  std::size_t current = 0;   // the block of the top rendered entry
  const std::string* slots0; // the first slot
  std::size_t fromSlots = 0; // the places in the first block
  // The strings on top written from their slots, which need no place: the
  // ones whose blocks were given back, and those pushed above them since.
  std::size_t onTop = 0;
  std::size_t mostHeld = 0; // the slots: at most as many strings held
  std::size_t held = 0;     // the strings pushed and not popped
};

} // namespace stack_of_strings
