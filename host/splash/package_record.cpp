// The package record of the splash module (see util/package_info.h).
#include "util/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {{"wsplash", kCvPackageUnit}, {"splash_forms", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane splash screen and About box", kUnits);
