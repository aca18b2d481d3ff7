// The package record of the configuration tree package (see util/package_info.h).
#include "util/package_info.h"

namespace {
const TCvPackageUnit kUnits[] = {{"cv32tree", kCvPackageUnit}, {"Cv_tree", 0}};
}  // namespace

CV_PACKAGE_INFO(CV_FILE_VERSION_MAJOR, CV_FILE_VERSION_MINOR, CV_FILE_VERSION_RELEASE, CV_FILE_VERSION_BUILD,
                kCvRunOnly, "Corvane configuration tree", kUnits);
