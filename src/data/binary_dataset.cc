#include "data/binary_dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "data/csv.h"
#include "base/log.h"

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

Error SystemError(std::string_view operation, std::string_view name) {
  return Error{std::string(operation) + " " + std::string(name) + ": " + std::strerror(errno)};
}

// The whole input in one buffer. A regular file is read into a buffer of its size, so it
// is held once; other inputs grow the buffer as they go.
Result<std::string> ReadAll(int fd, std::string_view name) {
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

Result<std::string> ReadInput(const std::string& path) {
  if (path.empty() || path == "-") return ReadAll(STDIN_FILENO, "standard input");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path);
  FileCloser closer(fd);
  return ReadAll(fd, path);
}

// The ids offset + j of the set bits j, in ascending order, as a run-optimised bitmap.
// *ids is scratch space, reused between columns.
base::Bitmap OnesToBitmap(const std::vector<uint64_t>& words, uint32_t offset,
                          std::vector<uint32_t>* ids) {
  ids->clear();
  for (size_t w = 0; w < words.size(); ++w) {
    const uint32_t base = offset + static_cast<uint32_t>(64 * w);
    for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      ids->push_back(base + std::countr_zero(bits));
    }
  }
  base::Bitmap bitmap = base::Bitmap::FromSorted(*ids);
  bitmap.RunOptimize();
  return bitmap;
}

bool IsIgnored(const FrameColumn& column, std::span<const std::string> ignore) {
  return std::find(ignore.begin(), ignore.end(), column.name) != ignore.end();
}

}  // namespace

Result<FrameBitmaps> BitmapsOfFrame(const Frame& frame, int offset,
                                    std::span<const std::string> ignore) {
  FrameBitmaps out;
  std::vector<uint32_t> ids;
  for (const FrameColumn& column : frame.columns) {
    if (IsIgnored(column, ignore)) continue;
    if (column.bad_value) return *column.bad_value;
    if (column.is_real) {
      out.weights.assign(column.reals.begin(), column.reals.end());
      continue;
    }
    if (column.non_binary) return Error{BinarizationError.text, *column.non_binary};
    out.bitmaps.push_back(OnesToBitmap(column.ones, static_cast<uint32_t>(offset), &ids));
  }
  return out;
}

Result<BinaryDataset> LoadBinaryDatasetFromText(std::string_view text, std::string_view label,
                                                std::string_view weight, const LabelRule& rule,
                                                std::span<const std::string> ignore) {
  Result<LabelledFrames> frames = ReadLabelledFrames(text, label, weight, rule);
  if (!frames.ok()) return frames.error();
  const Frame& pos = frames.value().pos;
  const Frame& neg = frames.value().neg;
  std::vector<std::string> names = {std::string(label)};
  for (const FrameColumn& column : pos.columns) names.push_back(column.name);
  if (std::optional<Error> unknown = UnknownColumns(ignore, names, "-ignore")) return *unknown;
  BinaryDataset dataset;
  dataset.num_pos = static_cast<int>(pos.num_rows);
  dataset.num_neg = static_cast<int>(neg.num_rows);
  dataset.unlabelled = frames.value().ignored;
  dataset.labels = frames.value().labels;
  dataset.repeated_name = frames.value().repeated_name;
  dataset.comment_lines = frames.value().comment_lines;

  Result<FrameBitmaps> posBits = BitmapsOfFrame(pos, 0, ignore);
  if (!posBits.ok()) return posBits.error();
  Result<FrameBitmaps> negBits = BitmapsOfFrame(neg, dataset.num_pos, ignore);
  if (!negBits.ok()) return negBits.error();

  for (const FrameColumn& column : pos.columns) {
    if (column.is_real || IsIgnored(column, ignore)) continue;
    const int id = static_cast<int>(dataset.features.size());
    dataset.features.push_back(BinaryFeature{id, column.name,
                                             std::move(posBits.value().bitmaps[id]),
                                             std::move(negBits.value().bitmaps[id])});
  }
  dataset.weights = std::move(posBits.value().weights);
  const std::vector<float>& negWeights = negBits.value().weights;
  dataset.weights.insert(dataset.weights.end(), negWeights.begin(), negWeights.end());
  return dataset;
}

Result<BinaryDataset> LoadBinaryDatasetFromCSV(const std::string& path, std::string_view label,
                                               std::string_view weight, const LabelRule& rule,
                                               std::span<const std::string> ignore) {
  Result<std::string> text = ReadTableText(path);
  if (!text.ok()) return text.error();
  return LoadBinaryDatasetFromText(text.value(), label, weight, rule, ignore);
}

std::optional<Error> UnknownColumns(std::span<const std::string> wanted,
                                    std::span<const std::string> names, std::string_view option) {
  std::string unknown;
  for (const std::string& name : wanted) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      unknown += (unknown.empty() ? "" : ", ") + QuoteExcerpt(name);
    }
  }
  if (unknown.empty()) return std::nullopt;
  return Error{"no column " + unknown + " in the table (named by " + std::string(option) + ")"};
}

Result<std::string> ReadInputText(const std::string& path) {
  Result<std::string> text = ReadInput(path);
  if (text.ok() && text.value().starts_with(kByteOrderMark)) {
    text.value().erase(0, kByteOrderMark.size());
  }
  return text;
}

Result<std::string> ReadTableText(const std::string& path) {
  if ((path.empty() || path == "-") && ::isatty(STDIN_FILENO)) {
    base::Log(base::LogLevel::kWarning, "reading the table from standard input (use -d FILE)...");
  }
  return ReadInputText(path);
}

}  // namespace data
