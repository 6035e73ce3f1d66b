// Running out of memory in the module as Python's MemoryError naming the stage, with the
// programs' words ("out of memory while learning the rules"), and the interpreter alive.
#pragma once

#include <new>

namespace pyrules {

// std::bad_alloc whose what() is its stage's line; pybind11 raises it as MemoryError with
// that text. The line is a literal, so that nothing is allocated once memory has run out.
class StageOutOfMemory : public std::bad_alloc {
 public:
  explicit StageOutOfMemory(const char* line) : line_(line) {}
  const char* what() const noexcept override { return line_; }

 private:
  const char* line_;
};

inline constexpr char kReadingColumns[] = "out of memory while reading the columns";
inline constexpr char kBinarising[] = "out of memory while binarising the table";
inline constexpr char kLearning[] = "out of memory while learning the rules";
inline constexpr char kApplying[] = "out of memory while applying the model";
inline constexpr char kStartingThread[] = "out of memory while starting the learning thread";

// Runs stage(); running out of memory in it (a C++ allocation, or one inside CRoaring) is
// StageOutOfMemory(line), unless an inner stage named itself already.
template <typename Stage>
auto InStage(const char* line, Stage stage) -> decltype(stage()) {
  try {
    return stage();
  } catch (const StageOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw StageOutOfMemory(line);
  }
}

}  // namespace pyrules
