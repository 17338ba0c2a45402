#include "rendered_entries.h"

#include "raw_bytes.h"

#include <algorithm>
#include <cstdint>
#include <new>

// Only reserved: the pages are the system's until entries are written to
// them.
RenderedEntries::RenderedEntries(std::size_t slots) {
  // Where the size overflows, it is more than any address space holds.
  if (slots > SIZE_MAX / reservedBytesPerSlot()) {
    throw std::bad_alloc();
  }
  const std::size_t size = slots * reservedBytesPerSlot();
  blocks.push_back({rawBytes(size), size, size, 0});
}

void RenderedEntries::render(Block& block, const std::string& slot) {
  block.from -= slot.size() + kSeparator.size();
  char* at =
      std::copy(slot.begin(), slot.end(), block.bytes.get() + block.from);
  std::copy(kSeparator.begin(), kSeparator.end(), at);
}

bool RenderedEntries::pushed(const std::string& slot) {
  if (slot.size() > kLongestRendered) {
    fromSlots.push_back({&slot, renderedBytes()});
    return true;
  }
  const std::size_t entry = slot.size() + kSeparator.size();
  if (blocks[current].from >= entry) {
    render(blocks[current], slot);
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

std::size_t RenderedEntries::growthBytes() const {
  const std::size_t more =
      blocks.size() < blocks.capacity() ? 0 : blocks.capacity() * sizeof(Block);
  return kBlockBytes + more;
}

void RenderedEntries::pushedGrowing(const std::string& slot, bool mayGrow) {
  if (mayGrow) {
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
  fromSlots.push_back({&slot, renderedBytes()});
}

void RenderedEntries::popped(const std::string& slot) {
  if (!fromSlots.empty() && fromSlots.back().text == &slot) {
    fromSlots.pop_back();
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

void RenderedEntries::writeAll(Output& out) const {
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
  for (auto it = fromSlots.rbegin(); it != fromSlots.rend(); ++it) {
    writeRendered(it->renderedBelow);
    out.write(*it->text);
    out.write(kSeparator);
  }
  writeRendered(0);
}
