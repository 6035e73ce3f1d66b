// Reads one raw CSV table and binarises it as -bins does, printing how long each step took,
// so that the cost of binarising can be set against the learning on the same table.
//
// Usage: binarize_bench FILE LABEL POSITIVE BINS   (FILE "-" reads standard input)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "data/binarize.h"

namespace {

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();

  void Print(const char* step) const {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - wall;
    std::printf("%s: %.3f s wall, %.3f s cpu\n", step, seconds.count(),
                static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FILE LABEL POSITIVE BINS\n", argv[0]);
    return 2;
  }
  const Clock reading;
  absl::StatusOr<data::RawTable> table = data::LoadRawTable(argv[1]);
  if (!table.ok()) {
    std::fprintf(stderr, "%s\n", std::string(table.status().message()).c_str());
    return 1;
  }
  reading.Print("read");
  const Clock binarising;
  absl::StatusOr<data::BinarizedTable> b =
      data::Binarize(table.value(), argv[2], "", data::LabelRule{argv[3]}, std::stoi(argv[4]));
  if (!b.ok()) {
    std::fprintf(stderr, "%s\n", std::string(b.status().message()).c_str());
    return 1;
  }
  binarising.Print("binarise");
  const data::BinaryDataset& d = b.value().dataset;
  std::printf("%lld rows, %d positive + %d negative records, %zu features\n",
              static_cast<long long>(table.value().num_rows()), d.num_pos, d.num_neg,
              d.features.size());
  return 0;
}
