// The package record of the kernel package (see host/kernel/core/package_info.h).
#include "host/kernel/core/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {{"cv32krnl", kCvPackageUnit}, {"Cvkernel", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane kernel", kUnits);
