// The worker's and the driver's native part of learning from a table split over a Dask
// cluster (rulesets._dask_fit): shards, the requests a worker answers from them and the
// driver's valuing of summed counts (src/cluster/).
#pragma once

#include <pybind11/pybind11.h>

namespace pyrules {

void BindShards(pybind11::module_& m);

}  // namespace pyrules
