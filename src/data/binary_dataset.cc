#include "data/binary_dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/log.h"
#include "data/csv.h"
#include "data/load_error.h"
#include "data/text_input.h"

namespace data {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Closes the descriptor it was given on every way out of a scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

absl::Status SystemError(std::string_view operation, std::string_view name) {
  return LoadError(std::string(operation) + " " + std::string(name) + ": " + std::strerror(errno));
}

// The whole input in one buffer. A regular file is read into a buffer of its size, so it
// is held once; other inputs grow the buffer as they go.
absl::StatusOr<std::string> ReadAll(int fd, std::string_view name) {
  struct stat info;
  size_t capacity = 1 << 16;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) capacity = info.st_size + 1;
  std::string text(capacity, '\0');
  size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(2 * text.size());
    ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError("read", name);
    if (n == 0) break;
    size += n;
  }
  text.resize(size);
  return text;
}

absl::StatusOr<std::string> ReadInput(const std::string& path) {
  if (path.empty() || path == "-") return ReadAll(STDIN_FILENO, "standard input");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path);
  FileCloser closer(fd);
  return ReadAll(fd, path);
}

bool IsIgnored(const FrameColumn& column, std::span<const std::string> ignore) {
  return std::find(ignore.begin(), ignore.end(), column.name) != ignore.end();
}

// The columns that become features: neither the weight column nor ignored.
bool IsFeature(const FrameColumn& column, std::span<const std::string> ignore) {
  return !column.is_real && !IsIgnored(column, ignore);
}

// The bitmaps of one class's features, made a chunk of rows at a time. A chunk spans whole
// containers of the bitmaps, so adding it appends containers; every container is made and
// run-optimised as it would be from all the ids at once.
class ClassBitmaps {
 public:
  void Add(const Frame& frame, std::span<const std::string> ignore) {
    size_t k = 0;
    for (const FrameColumn& column : frame.columns) {
      if (!IsFeature(column, ignore)) continue;
      if (k == bitmaps_.size()) bitmaps_.emplace_back();
      bitmaps_[k++].OrInPlace(ChunkBitmap(column.ones, frame.first_row));
    }
  }

  std::vector<base::Bitmap>& Bitmaps() { return bitmaps_; }

 private:
  // The ids first + j of the set bits j, as a run-optimised bitmap.
  base::Bitmap ChunkBitmap(const std::vector<uint64_t>& words, int64_t first) {
    ids_.clear();
    for (size_t w = 0; w < words.size(); ++w) {
      const uint32_t base = static_cast<uint32_t>(first + 64 * w);
      for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        ids_.push_back(base + std::countr_zero(bits));
      }
    }
    base::Bitmap bitmap = base::Bitmap::FromSorted(ids_);
    bitmap.RunOptimize();
    return bitmap;
  }

  std::vector<base::Bitmap> bitmaps_;
  std::vector<uint32_t> ids_;  // scratch, reused between chunks
};

// The first error among the values of the frame's columns, in column order: a bad value,
// or kBinarizationError with the hint that names the first other integer.
absl::Status BadValueOf(const Frame& frame, std::span<const std::string> ignore) {
  for (const FrameColumn& column : frame.columns) {
    if (IsIgnored(column, ignore)) continue;
    if (!column.bad_value.ok()) return column.bad_value;
    if (!column.is_real && column.non_binary) {
      return LoadError(std::string(kBinarizationError), *column.non_binary);
    }
  }
  return absl::OkStatus();
}

// The weights of the frame's rows: those of its last weight column that is not ignored;
// none when there is no such column.
std::vector<float> WeightsOf(Frame& frame, std::span<const std::string> ignore) {
  std::vector<float> weights;
  for (FrameColumn& column : frame.columns) {
    if (column.is_real && !IsIgnored(column, ignore)) weights = std::move(column.reals);
  }
  return weights;
}

absl::StatusOr<BinaryDataset> LoadBinaryDataset(CsvReader* reader, std::string_view label,
                                                std::string_view weight, const LabelRule& rule,
                                                std::span<const std::string> ignore) {
  ClassBitmaps pos_bits, neg_bits;
  // Negative ids follow the positives, whose count is known only at the end: the negatives
  // are numbered from 0 here and moved up then.
  absl::StatusOr<LabelledFrames> frames =
      ReadLabelledFrames(reader, label, weight, rule, [&](const Frame& frame, bool positive) {
        (positive ? pos_bits : neg_bits).Add(frame, ignore);
      });
  if (!frames.ok()) return frames.status();
  Frame& pos = frames.value().pos;
  Frame& neg = frames.value().neg;
  std::vector<std::string> names = {std::string(label)};
  for (const FrameColumn& column : pos.columns) names.push_back(column.name);
  if (absl::Status unknown = UnknownColumns(ignore, names, "-ignore"); !unknown.ok()) {
    return unknown;
  }
  if (absl::Status bad = BadValueOf(pos, ignore); !bad.ok()) return bad;
  if (absl::Status bad = BadValueOf(neg, ignore); !bad.ok()) return bad;

  BinaryDataset dataset;
  dataset.num_pos = static_cast<int>(pos.num_rows);
  dataset.num_neg = static_cast<int>(neg.num_rows);
  dataset.unlabelled = frames.value().ignored;
  dataset.labels = frames.value().labels;
  dataset.repeated_name = frames.value().repeated_name;
  dataset.comment_lines = frames.value().comment_lines;
  for (const FrameColumn& column : pos.columns) {
    if (!IsFeature(column, ignore)) continue;
    const int id = static_cast<int>(dataset.features.size());
    base::Bitmap& neg_ids = neg_bits.Bitmaps()[id];
    base::Bitmap shifted = neg_ids.ShiftedUp(dataset.num_pos);
    neg_ids = base::Bitmap();  // freed before the next feature's copy is made
    shifted.RunOptimize();
    dataset.features.push_back(
        BinaryFeature{id, column.name, std::move(pos_bits.Bitmaps()[id]), std::move(shifted)});
  }
  std::vector<float> weights = WeightsOf(pos, ignore);
  const std::vector<float> neg_weights = WeightsOf(neg, ignore);
  weights.insert(weights.end(), neg_weights.begin(), neg_weights.end());
  dataset.weights = base::RecordWeights(std::move(weights));
  return dataset;
}

}  // namespace

absl::StatusOr<BinaryDataset> LoadBinaryDatasetFromText(std::string_view text,
                                                        std::string_view label,
                                                        std::string_view weight,
                                                        const LabelRule& rule,
                                                        std::span<const std::string> ignore) {
  CsvReader reader(text);
  return LoadBinaryDataset(&reader, label, weight, rule, ignore);
}

absl::StatusOr<BinaryDataset> LoadBinaryDatasetFromCSV(const std::string& path,
                                                       std::string_view label,
                                                       std::string_view weight,
                                                       const LabelRule& rule,
                                                       std::span<const std::string> ignore) {
  absl::StatusOr<TextInput> input = OpenTable(path);
  if (!input.ok()) return input.status();
  CsvReader reader(&input.value());
  return LoadBinaryDataset(&reader, label, weight, rule, ignore);
}

uint64_t BinaryDataset::BitmapBytes() const {
  uint64_t bytes = 0;
  for (const BinaryFeature& feature : features) {
    bytes += feature.pos.MemoryBytes() + feature.neg.MemoryBytes();
  }
  return bytes;
}

absl::Status UnknownColumns(std::span<const std::string> wanted, std::span<const std::string> names,
                            std::string_view option) {
  std::string unknown;
  for (const std::string& name : wanted) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      unknown += (unknown.empty() ? "" : ", ") + QuoteExcerpt(name);
    }
  }
  if (unknown.empty()) return absl::OkStatus();
  return LoadError("no column " + unknown + " in the table (named by " + std::string(option) + ")");
}

absl::StatusOr<std::string> ReadInputText(const std::string& path) {
  absl::StatusOr<std::string> text = ReadInput(path);
  if (text.ok() && text.value().starts_with(kByteOrderMark)) {
    text.value().erase(0, kByteOrderMark.size());
  }
  return text;
}

absl::StatusOr<std::string> ReadTableText(const std::string& path) {
  if ((path.empty() || path == "-") && ::isatty(STDIN_FILENO)) {
    base::Log(base::LogLevel::kWarning, "reading the table from standard input (use -d FILE)...");
  }
  return ReadInputText(path);
}

}  // namespace data
