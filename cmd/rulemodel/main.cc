/*
 * Passes the arguments to ModelToolMain and returns its result as exit status.
 */
#include "cli/model_tool.h"

int main(int argc, char** argv) { return cli::ModelToolMain(argc, argv); }
