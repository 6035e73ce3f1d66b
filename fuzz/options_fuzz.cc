// The command line of either program, one argument per NUL-separated piece of the input:
// it must give either options within the checked ranges or an exit with a message, never a
// crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    args.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const std::variant<cli::Options, cli::EarlyExit>& read :
       {cli::ReadOptions<lattice::Coverage>(args, "tarvel"),
        cli::ReadOptions<lattice::F1>(args, "vemmet")}) {
    if (const auto* options = std::get_if<cli::Options>(&read)) {
      if (options->parallelism < 1 || options->max_num_rules < 0 || options->label.empty()) {
        std::abort();
      }
    } else if (std::get<cli::EarlyExit>(read).text.empty()) {
      std::abort();
    }
  }
  return 0;
}
