#pragma once
// The conversion options: one record, owned by the front end, that gathers each
// module's own options; every converter is handed its part of it.
#include <cstdint>

#include "codec/pack_method.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"

struct ConversionOptions : ImportOptions, ExportOptions {
  PackMethod packMethod = PackMethod::Store;
  bool operator==(const ConversionOptions&) const = default;
};
