#include "handle_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>

namespace stack_of_strings {

int errnoOf(DWORD error) {
  switch (error) {
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
  case ERROR_PIPE_NOT_CONNECTED:
    return EPIPE;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  case ERROR_ACCESS_DENIED:
    return EACCES;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  default:
    return EIO;
  }
}

namespace {

// What one WriteFile or ReadFile may be asked for.
DWORD atMost(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
}

} // namespace

HandleOutput::HandleOutput(HANDLE handle, Buffering mode)
    : Output(kBufferBytes, mode), to(handle) {}

namespace {

// One write on `handle`. A write of nothing is a failure too: taken up
// again, it would not end.
Wrote writeSome(HANDLE handle, const char* data, std::size_t size) {
  DWORD written = 0;
  if (WriteFile(handle, data, atMost(size), &written, nullptr) == 0) {
    return {0, errnoOf(GetLastError())};
  }
  if (written == 0) {
    return {0, EIO};
  }
  return {written};
}

} // namespace

int HandleOutput::deliver(const char* data, std::size_t size) {
  return writeAll(writeSome, to, data, size);
}

void writeWhole(HANDLE handle, std::string_view text) {
  static_cast<void>(writeAll(writeSome, handle, text.data(), text.size()));
}

HandleWordSource::HandleWordSource(HANDLE handle, HandleOutput& tiedOutput)
    : WordSource(kInputBytes, &tiedOutput), from(handle) {}

WordSource::Filled HandleWordSource::fill(char* into, std::size_t room) {
  DWORD got = 0;
  if (ReadFile(from, into, atMost(room), &got, nullptr) != 0) {
    return {got, 0};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) {
    return {0, 0};
  }
  // A directory cannot be read: said so where the handle can tell.
  FILE_STANDARD_INFO file{};
  if (error == ERROR_INVALID_FUNCTION &&
      GetFileInformationByHandleEx(from, FileStandardInfo, &file,
                                   sizeof file) != 0 &&
      file.Directory != 0) {
    return {0, EISDIR};
  }
  return {0, errnoOf(error)};
}

namespace {

// Where a handle leads, or nothing where the system cannot say (wine, for
// the standard handles it makes of descriptors).
std::wstring finalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFinalPathNameByHandleW(
        handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (size == 0) {
      return {};
    }
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size);
  }
}

// What one file says of itself through any handle at one moment: when it
// was made, written and changed, its size and its links.
struct FileFacts {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};

  [[nodiscard]] bool read(HANDLE handle) {
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                        sizeof basic) != 0 &&
           GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                        sizeof standard) != 0;
  }
  [[nodiscard]] bool differFrom(const FileFacts& other) const {
    return basic.CreationTime.QuadPart != other.basic.CreationTime.QuadPart ||
           basic.LastWriteTime.QuadPart != other.basic.LastWriteTime.QuadPart ||
           basic.ChangeTime.QuadPart != other.basic.ChangeTime.QuadPart ||
           standard.EndOfFile.QuadPart != other.standard.EndOfFile.QuadPart ||
           standard.NumberOfLinks != other.standard.NumberOfLinks;
  }
};

// Whether two handles whose file ids are the same but whose volume the
// system does not tell (wine gives every volume the serial number 0) are
// one file: where they lead, where that can be said; else (wine cannot
// say it for the standard handles it makes of descriptors) whether what
// the two files say of themselves differs. Where nothing tells them
// apart, they are taken for one.
bool sameFileOnAVolumeUntold(HANDLE in, HANDLE out) {
  const std::wstring inPath = finalPathOf(in);
  const std::wstring outPath = finalPathOf(out);
  if (!inPath.empty() && !outPath.empty()) {
    return inPath == outPath;
  }
  FileFacts a;
  FileFacts b;
  return !a.read(in) || !b.read(out) || !a.differFrom(b);
}

} // namespace

bool sameFile(HANDLE in, HANDLE out) {
  if (GetFileType(in) != FILE_TYPE_DISK || GetFileType(out) != FILE_TYPE_DISK) {
    return false;
  }
  // A file's 128-bit id, which wine also gives for the standard handles it
  // makes of descriptors; the 64-bit index where the id is not had.
  FILE_ID_INFO inId{};
  FILE_ID_INFO outId{};
  if (GetFileInformationByHandleEx(in, FileIdInfo, &inId, sizeof inId) != 0 &&
      GetFileInformationByHandleEx(out, FileIdInfo, &outId, sizeof outId) !=
          0) {
    if (inId.VolumeSerialNumber != outId.VolumeSerialNumber ||
        !std::equal(std::begin(inId.FileId.Identifier),
                    std::end(inId.FileId.Identifier),
                    std::begin(outId.FileId.Identifier))) {
      return false;
    }
    return inId.VolumeSerialNumber != 0 || sameFileOnAVolumeUntold(in, out);
  }
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(in, &a) != 0 &&
         GetFileInformationByHandle(out, &b) != 0 &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace stack_of_strings
