// The Windows console output on a pipe in no-wait mode, full when the
// message is written.
#include <windows.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/windows/host_platform.h"

namespace kelvram {
namespace {

TEST(HostMessages, AFullNoWaitPipeGetsTheWholeMessage) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Full after 4096 bytes or so, which the loop below reaches in a few writes.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 4096));
  DWORD no_wait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(write_end, &no_wait, nullptr, nullptr));
  const std::string filler(512, '#');
  std::size_t filled = 0;
  // put starts at 1 only to enter the loop. In no-wait mode a full pipe makes WriteFile succeed
  // with 0 bytes, and that ends it.
  for (DWORD put = 1; put != 0;) {
    ASSERT_TRUE(WriteFile(write_end, filler.data(), static_cast<DWORD>(filler.size()), &put, nullptr));
    filled += put;
  }

  std::string received;
  // On its own thread, because write_text keeps retrying until the pipe has taken everything.
  std::thread reader([&] {
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) received.append(buffer, got);
  });
  const HANDLE first_output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  const std::string message = "\nSource opened...\nDestination opened\nWorking ...\n";
  {
    HostPlatform host{0, nullptr};
    host.write_text(message);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, first_output);
  CloseHandle(write_end);  // the reader sees the end
  // Joined before received is examined, as the reader appends to it without a lock.
  reader.join();
  CloseHandle(read_end);

  ASSERT_GE(received.size(), filled);
  std::string expected = message;
  // Going on at + 2 steps over both the inserted CR and its LF; at + 1 would find the same LF
  // forever.
  for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2)) {
    expected.insert(at, 1, '\r');
  }
  EXPECT_EQ(received.substr(filled), expected);
}

}  // namespace
}  // namespace kelvram
