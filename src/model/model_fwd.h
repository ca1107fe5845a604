// The data model named without its definition, for headers that take it by
// reference and for files that only hand M on: they need not be compiled
// again when the model's fields change. model/model.h defines it.
#pragma once

namespace tf {

struct Model;
extern Model M;

}  // namespace tf
