// Loads one CSV file with the dataset loader and prints how long the load took and how many
// bytes the bitmaps hold, so that bench/load_bench.sh can set it against other readers of
// the same file and bench/scale.sh the process's peak memory against the bitmaps.
//
// Usage: load_bench FILE LABEL
#include <chrono>
#include <cstdio>
#include <ctime>

#include "data/binary_dataset.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE LABEL\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::clock_t startCpu = std::clock();
  absl::StatusOr<data::BinaryDataset> loaded = data::LoadBinaryDatasetFromCSV(argv[1], argv[2], "");
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  double cpuSeconds = static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", std::string(loaded.status().message()).c_str());
    return 1;
  }
  const data::BinaryDataset& d = loaded.value();
  std::printf(
      "load: %.3f s wall, %.3f s cpu; %d positive + %d negative records, %zu features; "
      "bitmaps %llu bytes\n",
      seconds.count(), cpuSeconds, d.num_pos, d.num_neg, d.features.size(),
      static_cast<unsigned long long>(d.BitmapBytes()));
  return 0;
}
