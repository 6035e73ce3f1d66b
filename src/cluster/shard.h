// Shard: the rows of one partition of a table that no one machine holds, encoded with the
// encoding made for the whole table and kept as the feature bitmaps a learning reads. A
// worker builds a shard once per partition and answers every request of a learning from it
// (shard_requests.h), so that only counts leave the worker.
//
// Immutable once built; any thread may read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"
#include "base/record_weights.h"
#include "data/encoding.h"
#include "data/raw_table.h"
#include "train/fit.h"

namespace cluster {

struct Shard {
  train::SharedTable table;  // every feature of the encoding, by its id
  base::RecordWeights weights;
  double pos_weight = 0;  // of all positive records
  double neg_weight = 0;

  int64_t num_records() const { return int64_t{table.num_pos} + table.num_neg; }
  // What the shard holds in memory: its bitmaps and its weights.
  uint64_t MemoryBytes() const;
};

// The labelled rows of the partition under the encoding (data::EncodeTable): fails as it
// does, naming the row by its place in the partition.
absl::StatusOr<Shard> MakeShard(const data::RawTable& rows, const data::Encoding& encoding);

// The shard of a partition without rows: every feature of the encoding, carried by no record.
// (An empty partition is common after a filter, and a table of no rows cannot say its
// columns' kinds.)
Shard EmptyShard(const data::Encoding& encoding);

// The shard as bytes and back: the same bytes give the same shard, so that the scheduler may
// move a shard to another worker, or spill it to disk, without changing any answer.
std::string ShardBytes(const Shard& shard);
absl::StatusOr<Shard> ShardFromBytes(std::string_view bytes);

}  // namespace cluster
