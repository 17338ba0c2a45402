#include "handle_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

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

int HandleOutput::deliver(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (WriteFile(to, data, atMost(size), &written, nullptr) == 0) {
      return errnoOf(GetLastError());
    }
    data += written;
    size -= written;
  }
  return 0;
}

void writeWhole(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (WriteFile(handle, text.data(), atMost(text.size()), &written,
                  nullptr) == 0 ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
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
  return {0, errnoOf(error)};
}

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
    return inId.VolumeSerialNumber == outId.VolumeSerialNumber &&
           std::equal(std::begin(inId.FileId.Identifier),
                      std::end(inId.FileId.Identifier),
                      std::begin(outId.FileId.Identifier));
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
