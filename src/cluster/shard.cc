/*
 * Builds the encoded rows of one partition and turns them into bytes and back. Raw rows, an empty
 * partition and stored bytes each become a BinaryDataset first and then pass through ShardOf, so
 * the class weights are derived in one place and the bytes need not hold them. A record's id tells
 * its class: positives come first and negatives start at num_pos, an order the byte format keeps
 * and the reader checks.
 */
#include "cluster/shard.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "data/binarize.h"

namespace cluster {

namespace {

// The format's first bytes: a shard of another layout is refused rather than misread.
constexpr std::string_view kMagic = "shard1";

// The id ranges [0, num_pos) and [num_pos, n) are the two classes: with 3 positives and 2
// negatives, ids 0 to 2 sum to pos_weight, ids 3 and 4 to neg_weight.
Shard ShardOf(data::BinaryDataset& dataset) {
  Shard shard;
  shard.weights = dataset.weights;
  shard.table = train::ShareTable(dataset);
  const int64_t n = shard.num_records();
  shard.pos_weight = shard.weights.SizeOf(base::Bitmap::Range(0, shard.table.num_pos));
  shard.neg_weight = shard.weights.SizeOf(base::Bitmap::Range(shard.table.num_pos, n));
  return shard;
}

template <class T>
void Put(std::string& out, const T& value) {
  // Raw memory in the machine's own byte order, so T must be trivially copyable and the reader
  // must take the same types in the same order.
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <class T>
void PutArray(std::string& out, std::span<const T> values) {
  // The count goes first, in 64 bits, and tells GetArray where the array ends.
  Put<uint64_t>(out, values.size());
  out.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

// Reads what Put and PutArray wrote, failing once the bytes run out.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  template <class T>
  bool Get(T* value) {
    if (bytes_.size() < sizeof(T)) return false;
    std::memcpy(value, bytes_.data(), sizeof(T));
    bytes_.remove_prefix(sizeof(T));
    return true;
  }
  template <class T>
  bool GetArray(std::vector<T>* values) {
    uint64_t size = 0;
    // Dividing the bytes left avoids the overflow size * sizeof(T) could have, and keeps a corrupt
    // count from reaching resize. With 10 bytes left, an array of uint32_t may hold at most 2
    // values.
    if (!Get(&size) || size > bytes_.size() / sizeof(T)) return false;
    values->resize(size);
    std::memcpy(values->data(), bytes_.data(), size * sizeof(T));
    bytes_.remove_prefix(size * sizeof(T));
    return true;
  }
  bool Done() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

uint64_t Shard::MemoryBytes() const {
  uint64_t bytes = weights.span().size_bytes();
  for (size_t i = 0; i < table.pos.size(); ++i) {
    bytes += table.pos[i]->MemoryBytes() + table.neg[i]->MemoryBytes();
  }
  return bytes;
}

absl::StatusOr<Shard> MakeShard(const data::RawTable& rows, const data::Encoding& encoding) {
  absl::StatusOr<data::BinaryDataset> dataset = data::EncodeTable(rows, encoding);
  if (!dataset.ok()) return dataset.status();
  return ShardOf(*dataset);
}

Shard EmptyShard(const data::Encoding& encoding) {
  data::BinaryDataset dataset;
  for (size_t i = 0; i < encoding.features.size(); ++i) {
    dataset.features.push_back(data::BinaryFeature{static_cast<int>(i), encoding.features[i].name});
  }
  return ShardOf(dataset);
}

// A feature is written without id or name: its place in the sequence is its id, and the shard read
// back has blank names.
std::string ShardBytes(const Shard& shard) {
  std::string out(kMagic);
  Put<int32_t>(out, shard.table.num_pos);
  Put<int32_t>(out, shard.table.num_neg);
  Put<uint64_t>(out, shard.table.pos.size());
  PutArray(out, shard.weights.span());
  for (size_t i = 0; i < shard.table.pos.size(); ++i) {
    const std::vector<uint32_t> pos = shard.table.pos[i]->ToVector();
    const std::vector<uint32_t> neg = shard.table.neg[i]->ToVector();
    PutArray<uint32_t>(out, pos);
    PutArray<uint32_t>(out, neg);
  }
  return out;
}

absl::StatusOr<Shard> ShardFromBytes(std::string_view bytes) {
  const auto bad = [] { return absl::InvalidArgumentError("not the bytes of a shard"); };
  if (!bytes.starts_with(kMagic)) return bad();
  Reader in(bytes.substr(kMagic.size()));
  data::BinaryDataset dataset;
  uint64_t num_features = 0;
  std::vector<float> weights;
  if (!in.Get(&dataset.num_pos) || !in.Get(&dataset.num_neg) || !in.Get(&num_features) ||
      !in.GetArray(&weights)) {
    return bad();
  }
  // Widened before adding, as two int32_t counts can sum past 2^31 - 1.
  const int64_t n = int64_t{dataset.num_pos} + dataset.num_neg;
  // An empty weight array passes, as a table without a weight column has none. The sign checks
  // come first, so n is not negative when compared with the unsigned size.
  if (dataset.num_pos < 0 || dataset.num_neg < 0 || (!weights.empty() && weights.size() != n)) {
    return bad();
  }
  dataset.weights = base::RecordWeights(std::move(weights));
  for (uint64_t i = 0; i < num_features; ++i) {
    std::vector<uint32_t> pos, neg;
    if (!in.GetArray(&pos) || !in.GetArray(&neg)) return bad();
    // Ids must stay within their class, or a count would read another class's records.
    if (!std::ranges::is_sorted(pos) || !std::ranges::is_sorted(neg) ||
        (!pos.empty() && pos.back() >= static_cast<uint32_t>(dataset.num_pos)) ||
        (!neg.empty() && (neg.front() < static_cast<uint32_t>(dataset.num_pos) ||
                          neg.back() >= static_cast<uint64_t>(n)))) {
      return bad();
    }
    dataset.features.push_back(data::BinaryFeature{
        static_cast<int>(i), "", base::Bitmap::FromSorted(pos), base::Bitmap::FromSorted(neg)});
  }
  if (!in.Done()) return bad();
  return ShardOf(dataset);
}

}  // namespace cluster
