#include "util/utils_core.h"

namespace Utils {

// Created while the library is loaded, before any module that links it runs its own
// initialisation, and deliberately never destroyed: plug-ins may still read it while the
// process unloads them.
Glstate::TGlobalState* GlobalState = new Glstate::TGlobalState();

}  // namespace Utils
