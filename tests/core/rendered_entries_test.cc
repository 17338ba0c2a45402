// The report's entries as the stack keeps them (rendered_entries.h), seen
// through the stack's reports: every entry in its place across the
// reservation, the blocks past it, and the strings written from their
// slots, as strings come and go.
#include "rendered_entries.h"
#include "stack_array.h"

#include "memory_rule.h"
#include "modelled_stack.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace stack_of_strings {
namespace {

// Entries of many sizes: short ones, long ones, and either side of the
// line between them.
std::vector<std::string> mixedEntries(std::size_t totalBytes) {
  // Past what a slot holds, entries take storage of their own.
  const std::size_t kLong = inlineBytes() + 1;
  const std::size_t sizes[] = {3,  kLong - 1, 0, kLong, 1,         kLong + 1,
                               17, 8190,      2, 61,    kLong - 2, 100'000};
  std::vector<std::string> entries;
  std::size_t total = 0;
  for (std::size_t i = 0; total < totalBytes; ++i) {
    const std::size_t size = sizes[(i * 7) % std::size(sizes)];
    entries.emplace_back(size, static_cast<char>('a' + i % 26));
    total += size + 2;
  }
  return entries;
}

// A string that fits inside its slot lives there, and its entry in storage
// reserved for as many as there are slots: filled with the longest such
// strings, the reservation is full to its last byte. Around that the
// report must come out whole, and nothing may be written outside the
// storage (which AddressSanitizer sees).
TEST(RenderedReportTest, ReservationFilledToItsEnd) {
  for (const std::int32_t maxSize : {1, 2, 100, 4097}) {
    SCOPED_TRACE(std::to_string(maxSize) + " slots");
    ModelledStack stack(maxSize);
    for (std::int32_t i = 0; i < maxSize; ++i) {
      stack.push(std::string(inlineBytes(), static_cast<char>('a' + i % 26)));
    }
    stack.expectReport("when full");
    stack.pop();
    stack.expectReport("after a pop");
    stack.push(std::string(inlineBytes() + 1, 'L'));
    stack.expectReport("with a longer one on top");
    stack.pop();
    stack.push(std::string(inlineBytes(), 'S'));
    stack.expectReport("full again");
  }
}

// Long and short entries mixed, in reports of megabytes: every entry must
// be there, in its place, as strings come and go.
TEST(RenderedReportTest, LongAndShortMixed) {
  const std::vector<std::string> entries = mixedEntries(3 << 20);
  ModelledStack stack(static_cast<std::int32_t>(entries.size()) + 1);
  for (const std::string& e : entries) {
    stack.push(e);
  }
  stack.expectReport("of them all");
  while (stack.size() > entries.size() / 10) {
    stack.pop();
  }
  stack.expectReport("after most were popped");
  while (stack.size() > 0) {
    stack.pop();
  }
  stack.expectReport("empty");
  for (std::size_t i = 0; i < entries.size() / 10; ++i) {
    stack.push(entries[i]);
  }
  stack.expectReport("filled again");
}

// Every length from none to past the longest rendered string, as the
// entry below, between and above strings written from their slots, pushed
// and popped, through output buffers small enough that each piece meets
// the buffer's edge at some offset.
TEST(RenderedReportTest, EveryLengthAroundStringsFromTheirSlots) {
  const std::string longer(256, 'L');
  const std::string longest(300, 'M');
  for (const std::size_t outputBytes : {std::size_t{7}, std::size_t{61}}) {
    for (std::size_t length = 0; length <= 300; ++length) {
      SCOPED_TRACE(std::to_string(length) + " bytes, output buffer of " +
                   std::to_string(outputBytes));
      const std::string word(length, static_cast<char>('a' + length % 26));
      ModelledStack stack(6, outputBytes);
      for (const std::string* s : {&word, &longer, &word, &longest, &word}) {
        stack.push(*s);
        stack.expectReport("after a push");
      }
      while (stack.size() > 0) {
        stack.pop();
        stack.expectReport("after a pop");
      }
    }
  }
}

// Rendered entries past the reservation go on in blocks, many of them
// here, with strings from their slots between; popped back across the
// blocks' edges and pushed again, and with the blocks refused, the reports
// are the same.
TEST(RenderedReportTest, AcrossBlocks) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "blocks given" : "blocks refused");
    ModelledStack stack(
        2000, kBufferBytes,
        [allowed](const StackCost&, std::size_t) { return allowed; });
    std::vector<std::string> words;
    for (int i = 0; i < 1500; ++i) {
      const auto size =
          static_cast<std::size_t>(i % 97 == 0 ? 400 : 150 + i % 106);
      words.emplace_back(size, static_cast<char>('a' + i % 26));
    }
    for (const std::string& w : words) {
      stack.push(w);
    }
    stack.expectReport("with every block filled");
    for (int round = 0; round < 3; ++round) {
      while (stack.size() > 200) {
        stack.pop();
      }
      stack.expectReport("popped back");
      // Other words each round, so that a block left empty is taken up
      // again at another place in the report.
      for (std::size_t i = 200; i < 900; ++i) {
        const std::string& w =
            words[(i * 7 + 13 * static_cast<std::size_t>(round)) %
                  words.size()];
        stack.push(w);
        if (i % 50 == 0) {
          stack.pop();
          stack.push(w);
        }
      }
      stack.expectReport("pushed again");
    }
  }
}

// The blocks are a cache. Given back wherever the stack stands, the
// strings whose entries were there are written from their slots, as is
// every string pushed above them, and the reports are the same as strings
// come and go: popped below where the blocks were given back, pushed
// again into blocks taken anew, and given back again.
TEST(RenderedReportTest, BlocksGivenBackWhereverTheStackStands) {
  std::vector<std::string> words;
  for (int i = 0; i < 1200; ++i) {
    const auto size =
        static_cast<std::size_t>(i % 97 == 0 ? 400 : 150 + i % 106);
    words.emplace_back(size, static_cast<char>('a' + i % 26));
  }
  const std::size_t all = words.size();
  const auto slots = static_cast<std::int32_t>(all) + 10;
  // The first 30 or so take the slots' reservation: the words up to the
  // first whose entry takes a block.
  std::size_t upToABlock = 0;
  {
    ModelledStack probe(slots);
    while (probe.cost().heldBytes < kBlockBytes) {
      probe.push(words[upToABlock++]);
    }
  }
  // One string in a block, and, with a word of 400 bytes written from its
  // slot as the 98th, one on top of that.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1}, upToABlock - 1, upToABlock,
        std::size_t{97}, std::size_t{98}, all / 2, all - 1, all}) {
    SCOPED_TRACE("given back at " + std::to_string(at) + " words");
    ModelledStack stack(slots);
    for (std::size_t i = 0; i < at; ++i) {
      stack.push(words[i]);
    }
    const std::uint64_t before = stack.cost().heldBytes;
    const bool released = stack.releaseReportCache();
    EXPECT_EQ(at >= upToABlock, released);
    EXPECT_GE(before - stack.cost().heldBytes, released ? kBlockBytes : 0);
    stack.expectReport("given back");
    EXPECT_FALSE(stack.releaseReportCache()) << "nothing left to give";
    for (std::size_t i = at; i < all; ++i) {
      stack.push(words[i]);
    }
    stack.expectReport("pushed above");
    while (stack.size() > at / 2) {
      stack.pop();
    }
    stack.expectReport("popped below");
    for (std::size_t i = at / 2; i < all; ++i) {
      stack.push(words[all - 1 - i]);
    }
    stack.expectReport("pushed again");
    stack.releaseReportCache();
    stack.expectReport("given back again");
    while (stack.size() > 0) {
      stack.pop();
    }
    stack.expectReport("emptied");
  }
}

// A stack of one slot has room reserved for a short string only: the
// longest rendered string needs a block of its own at once.
TEST(RenderedReportTest, OneSlotAndTheLongestRendered) {
  ModelledStack stack(1);
  stack.push(std::string(255, 'r'));
  stack.expectReport("with it");
  stack.pop();
  stack.push("s");
  stack.expectReport("with a short one after it");
}

// Entries for more slots than a size_t can count the bytes of are refused,
// not reserved in a size that wrapped round to a few bytes.
TEST(RenderedReportTest, ReservationPastWhatSizeTHoldsIsRefused) {
  const std::size_t slots = SIZE_MAX / (inlineBytes() + 2) + 1;
  EXPECT_THROW((RenderedEntries{slots, nullptr}), std::bad_alloc);
}

// Emptied from a long string at the bottom, the stack starts over with
// nothing of it left in its reports.
TEST(RenderedReportTest, EmptiedFromALongBottom) {
  ModelledStack stack(2);
  stack.push(std::string(inlineBytes() + 1, 'L'));
  stack.push("a");
  stack.pop();
  stack.pop();
  stack.expectReport("when empty");
  stack.push("b");
  stack.expectReport("with a short one pushed after");
}

} // namespace
} // namespace stack_of_strings
