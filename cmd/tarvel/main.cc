#include "cli/options.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  cli::Options options = cli::ParseOptions(argc, argv);
  data::BinaryDataset dataset = cli::LoadDataset(options);
  return cli::Run(options, dataset);
}
