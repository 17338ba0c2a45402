#include "rendered_entries.h"

#include "raw_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace stack_of_strings {

// Only reserved: the pages are the system's until entries are written to
// them.
RenderedEntries::RenderedEntries(std::size_t slots,
                                 const std::string* firstSlot)
    : slots0(firstSlot) {
  // Where the size overflows, it is more than any address space holds.
  if (slots > SIZE_MAX / stack_costs::reservedBytesPerSlot()) {
    throw std::bad_alloc();
  }
  const std::size_t size = slots * stack_costs::reservedBytesPerSlot();
  blocks.push_back({rawBytes(size), size, size, 0});
  mostHeld = slots;
}

bool RenderedEntries::firstHasRoomFor(std::size_t more) const {
  const Block& first = blocks.front();
  const std::size_t taken = fromSlots * kPlaceBytes + (first.size - first.from);
  const std::size_t freeAfter = mostHeld - held - 1;
  return taken + more + freeAfter * kPlaceBytes <= first.size;
}

void RenderedEntries::render(Block& block, const std::string& slot) {
  block.from -= slot.size() + kSeparator.size();
  char* at =
      std::copy(slot.begin(), slot.end(), block.bytes.get() + block.from);
  std::copy(kSeparator.begin(), kSeparator.end(), at);
  ++held;
}

// The place is copied in and out as bytes: the block is storage of char.
void RenderedEntries::writeFromSlot(const std::string& slot) {
  const auto number = static_cast<std::uint32_t>(&slot - slots0);
  const std::size_t below = renderedBytes();
  char* at = blocks.front().bytes.get() + fromSlots * kPlaceBytes;
  std::memcpy(at, &number, sizeof number);
  std::memcpy(at + sizeof number, &below, sizeof below);
  ++fromSlots;
  ++held;
}

RenderedEntries::FromSlot RenderedEntries::fromSlot(std::size_t i) const {
  const char* at = blocks.front().bytes.get() + i * kPlaceBytes;
  std::uint32_t number = 0;
  std::size_t below = 0;
  std::memcpy(&number, at, sizeof number);
  std::memcpy(&below, at + sizeof number, sizeof below);
  return {number, below};
}

bool RenderedEntries::pushed(const std::string& slot) {
  if (onTop > 0) {
    ++onTop;
    ++held;
    return true;
  }
  if (slot.size() > kLongestRendered) {
    writeFromSlot(slot);
    return true;
  }
  const std::size_t entry = slot.size() + kSeparator.size();
  Block& top = blocks[current];
  if (top.from >= entry && (current > 0 || firstHasRoomFor(entry))) {
    render(top, slot);
    return true;
  }
  // A block above that a pop left empty is taken up again.
  if (current + 1 < blocks.size()) {
    Block& above = blocks[current + 1];
    above.from = above.size;
    above.below = renderedBytes();
    ++current;
    render(above, slot);
    return true;
  }
  return false;
}

std::size_t RenderedEntries::nextBlockBytes() const {
  const std::size_t more =
      blocks.size() < blocks.capacity() ? 0 : blocks.capacity() * sizeof(Block);
  return kBlockBytes + more;
}

void RenderedEntries::pushedGrowing(const std::string& slot,
                                    bool blockAllowed) {
  if (blockAllowed) {
    try {
      const std::size_t below = renderedBytes();
      blocks.push_back(
          {rawBytes(kBlockBytes), kBlockBytes, kBlockBytes, below});
      ++current;
      render(blocks.back(), slot);
      return;
    } catch (const std::bad_alloc&) {
      // Then it is written from its slot, as a longer string is.
    }
  }
  writeFromSlot(slot);
}

void RenderedEntries::popped(const std::string& slot) {
  --held;
  if (onTop > 0) {
    --onTop;
    return;
  }
  if (fromSlots > 0 && slots0 + fromSlot(fromSlots - 1).slot == &slot) {
    --fromSlots;
    return;
  }
  Block& top = blocks[current];
  top.from += slot.size() + kSeparator.size();
  if (top.from < top.size || current == 0) {
    return;
  }
  // Emptied: the entries go on in the block below. One empty block is
  // kept above, so that pushes and pops across the edge add none.
  --current;
  if (blocks.size() > current + 2) {
    blocks.pop_back();
  }
}

// The strings whose entries are in the blocks past the first are the top
// ones, but for those written from their slots among them: found from the
// top down, until their entries' bytes are all accounted for.
bool RenderedEntries::releaseBlocks() {
  if (blocks.size() == 1) {
    return false;
  }
  const Block& first = blocks.front();
  std::size_t above = renderedBytes() - (first.size - first.from);
  std::size_t slot = held;
  while (above > 0) {
    --slot;
    if (fromSlots > 0 && fromSlot(fromSlots - 1).slot == slot) {
      --fromSlots;
      continue;
    }
    above -= slots0[slot].size() + kSeparator.size();
  }
  onTop = held - slot;
  current = 0;
  blocks.erase(blocks.begin() + 1, blocks.end());
  // The list of blocks gives back its room too, where a list of one can be
  // had instead.
  blocks.shrink_to_fit();
  return true;
}

void RenderedEntries::writeAll(Output& out) const {
  for (std::size_t i = held; i > held - onTop; --i) {
    out.write(slots0[i - 1]);
    out.write(kSeparator);
  }
  std::size_t to = renderedBytes();
  std::size_t in = current;
  // The rendered entries from `from` up to `to`, counted from the bottom
  // of the stack's rendered bytes, written top first a block at a time.
  const auto writeRendered = [&](std::size_t from) {
    while (to > from) {
      const Block& block = blocks[in];
      if (block.below >= to) {
        --in;
        continue;
      }
      const std::size_t start = std::max(from, block.below);
      out.write(
          {block.bytes.get() + block.size - (to - block.below), to - start});
      to = start;
    }
  };
  for (std::size_t i = fromSlots; i > 0; --i) {
    const FromSlot place = fromSlot(i - 1);
    writeRendered(place.renderedBelow);
    out.write(slots0[place.slot]);
    out.write(kSeparator);
  }
  writeRendered(0);
}

} // namespace stack_of_strings
