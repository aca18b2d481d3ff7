// The package record of the kernel package (see util/package_info.h).
#include "util/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {{"cv32krnl", kCvPackageUnit}, {"Cvkernel", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane kernel", kUnits);
