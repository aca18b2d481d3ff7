// The package record of the utility package (see host/kernel/core/package_info.h).
#include "host/kernel/core/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {
    {"cv32util", kCvPackageUnit}, {"Glstate", 0}, {"Utils", 0}, {"Htmlhelpapi", 0}, {"Regex", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane utility package", kUnits);
