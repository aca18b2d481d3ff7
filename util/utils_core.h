// The toolkit-free half of unit Utils, in libcv32utilcore: conversions, paths, history, Base64,
// the durable file replace, registry helpers, product numbers, timing, the dialog seam's
// requests and the global state. Code that must not depend on Qt (libraries below the windows,
// command-line tools) includes this; code with windows includes "util/Utils.h", which adds the
// Qt half.
#pragma once

#include "util/Glstate.h"
#include "util/Sets.h"
#include "util/Sysutils.h"
#include "util/base64.h"
#include "util/conversions.h"
#include "util/debug.h"
#include "util/dialogs.h"
#include "util/durable_file.h"
#include "util/paths.h"
#include "util/product_numbers.h"
#include "util/registry_access.h"
#include "util/timing.h"
#include "util/cv32utilcore_export.h"

namespace Utils {

// The process-wide settings object; created when the library loads, never destroyed.
extern CV32UTILCORE_EXPORT Glstate::TGlobalState* GlobalState;

}  // namespace Utils
