// The package record of the utility package's toolkit-free half (see util/package_info.h).
#include "util/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {{"cv32utilcore", kCvPackageUnit}, {"Glstate", 0}, {"Utils", 0}, {"Regex", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane utility package, toolkit-free core", kUnits);
