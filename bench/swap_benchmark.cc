// The exchange against memcpy of the same buffer: memcpy is the floor that a
// pass over 8192 bytes can reach, so the ratio of the two is what matters.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/swap_copy.h"

namespace {

std::vector<std::uint8_t> pattern_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

void BM_SwapBytePairs(benchmark::State& state) {
  std::vector<std::uint8_t> buffer = pattern_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kelvram::swap_byte_pairs(buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> source = pattern_bytes(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 8192 is the block every full read fills; the odd sizes are the last block
// of an image whose length is not a multiple of the block.
void transfer_sizes(benchmark::internal::Benchmark* benchmark) {
  for (int size : {8192, 8191, 4097, 1023, 63, 7}) benchmark->Arg(size);
}

BENCHMARK(BM_SwapBytePairs)->Apply(transfer_sizes);
BENCHMARK(BM_Memcpy)->Apply(transfer_sizes);

}  // namespace

BENCHMARK_MAIN();
