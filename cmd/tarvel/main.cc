#include "base/log.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  cli::Options options = cli::ParseOptions(argc, argv);
  data::BinaryDataset dataset = cli::LoadDataset(options);
  // The learner is not wired in yet: the run ends once the data is loaded.
  base::Logf("Loaded {} features, {} positive and {} negative records.", dataset.Features.size(),
             dataset.NumPos, dataset.NumNeg);
  return 0;
}
