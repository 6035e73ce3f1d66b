// The encoding of a table from its columns' summaries (data::EncodingOfSummaries), for a
// table held in parts elsewhere, the partitions of a Dask DataFrame: the parts are
// summarised where they are and only the merged summaries come here.
#pragma once

#include <pybind11/pybind11.h>

namespace pyrules {

// Registers encoding_of_summaries in the module.
void RegisterSummaries(pybind11::module_& m);

}  // namespace pyrules
