// The version line; ZAV_VERSION comes from the build.
#include "base/version.h"

#ifndef ZAV_VERSION
#error "ZAV_VERSION is set by CMakeLists.txt"
#endif

const char* versionLine() { return "ZAV " ZAV_VERSION; }
