// Unit Utils: the utility package's public interface. Every Corvane program and plug-in
// links libcv32util and so shares the one GlobalState.
#pragma once

#include "util/Glstate.h"
#include "util/Sets.h"
#include "util/Sysutils.h"
#include "util/application.h"
#include "util/base64.h"
#include "util/conversions.h"
#include "util/debug.h"
#include "util/dialogs.h"
#include "util/durable_file.h"
#include "util/forms.h"
#include "util/paths.h"
#include "util/product_numbers.h"
#include "util/registry_access.h"
#include "util/timing.h"
#include "util/cv32util_export.h"

namespace Utils {

// The process-wide settings object; created when the library loads, never destroyed.
extern CV32UTIL_EXPORT Glstate::TGlobalState* GlobalState;

}  // namespace Utils
