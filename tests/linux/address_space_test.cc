// What the address space leaves (address_space.h), read from texts in the
// form of /proc/self/maps.
#include "address_space.h"
#include "case_name.h"
#include "fake_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace stack_of_strings {

namespace {

// What /proc/self/maps leaves: the gaps between mappings, none below the
// lowest nor the one the stack grows into; lines it cannot read are not
// mappings.
struct MapsCase : Named {
  std::string maps;
  std::uint64_t unmapped;
  AddressGaps gaps;
};

class UnmappedInTest : public ::testing::TestWithParam<MapsCase> {};

TEST_P(UnmappedInTest, GapsBetweenMappings) {
  const Unmapped found = unmappedIn(GetParam().maps);
  EXPECT_EQ(GetParam().unmapped, found.bytes);
  EXPECT_EQ(GetParam().gaps.largest, found.gaps.largest);
  EXPECT_EQ(GetParam().gaps.next, found.gaps.next);
}

// A static 32-bit program's, as Linux on x86-64 maps it.
const std::string kStaticMaps =
    "08048000-08049000 r--p 00000000 fe:00 10952857     /tmp/p\n"
    "08049000-080b7000 r-xp 00001000 fe:00 10952857     /tmp/p\n"
    "080ee000-080f1000 rw-p 00000000 00:00 0 \n"
    "093e8000-0940a000 rw-p 00000000 00:00 0            [heap]\n"
    "f7f12000-f7f16000 r--p 00000000 00:00 0            [vvar]\n"
    "f7f18000-f7f1a000 r-xp 00000000 00:00 0            [vdso]\n"
    "ffc10000-ffc31000 rw-p 00000000 00:00 0            [stack]\n";

INSTANTIATE_TEST_SUITE_P(
    Maps, UnmappedInTest,
    ::testing::Values(
        MapsCase{{"StaticProgram"},
                 kStaticMaps,
                 (0x080ee000 - 0x080b7000) + (0x093e8000 - 0x080f1000) +
                     (0xf7f12000 - 0x0940a000) + (0xf7f18000 - 0xf7f16000),
                 {0xf7f12000 - 0x0940a000, 0x093e8000 - 0x080f1000}},
        MapsCase{{"Empty"}, "", 0, {0, 0}},
        MapsCase{{"OneMapping"}, "00400000-00401000 r-xp 0 0:0 0\n", 0, {0, 0}},
        MapsCase{{"NoNewlineAtTheEnd"},
                 "00001000-00002000 r-xp 0 0:0 0\n00003000-00004000 r-xp",
                 0x1000,
                 {0x1000, 0}},
        MapsCase{{"UnreadableLinesSkipped"},
                 "00001000-00002000 r-xp\nnonsense\n-\n00005000-0000x000\n"
                 "00004000-00005000 r-xp\n",
                 0x2000,
                 {0x2000, 0}},
        MapsCase{{"NextOfEqualGaps"},
                 "1000-2000 a\n3000-4000 b\n5000-6000 c\n",
                 0x2000,
                 {0x1000, 0x1000}},
        MapsCase{{"AboveTheTopOf32Bits"},
                 "100000000-100001000 a\n200000000-200001000 b\n",
                 0xffff'f000,
                 {0xffff'f000, 0}}),
    caseName);

// How far a 32-bit layout's gaps may move: the heap's start by 32 MiB, the
// stack's top by 2048 pages, and the mappings' base by 2^bits pages, of the
// bits a 32-bit process has (the compat ones, where a 64-bit kernel keeps
// both), else the only ones, else the kernels' default of 8.
struct ShiftCase : Named {
  std::map<std::string, std::string> files;
  std::uint64_t pageBytes;
  unsigned bits;
};

class GapsShiftTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(GapsShiftTest, HeapStackAndMappings) {
  FakeFiles files(GetParam().files);
  const std::uint64_t page = GetParam().pageBytes;
  EXPECT_EQ((32ULL << 20) + 2048 * page + (page << GetParam().bits),
            gapsShift(files, page));
}

const std::string kCompat = "/proc/sys/vm/mmap_rnd_compat_bits";
const std::string kBits = "/proc/sys/vm/mmap_rnd_bits";

INSTANTIATE_TEST_SUITE_P(
    Bits, GapsShiftTest,
    ::testing::Values(
        ShiftCase{{"CompatBitsOfA64BitKernel"},
                  {{kCompat, "8\n"}, {kBits, "28\n"}},
                  4096,
                  8},
        ShiftCase{{"More"}, {{kCompat, "16\n"}, {kBits, "32\n"}}, 4096, 16},
        ShiftCase{{"OnlyBitsOfA32BitKernel"}, {{kBits, "8\n"}}, 4096, 8},
        ShiftCase{{"LargePages"}, {{kBits, "11\n"}}, 65536, 11},
        ShiftCase{{"NoneToRead"}, {}, 4096, 8},
        ShiftCase{{"PastWhatAShiftHolds"}, {{kBits, "99\n"}}, 4096, 8}),
    caseName);

} // namespace
} // namespace stack_of_strings
