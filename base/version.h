// The version of ZAV, defined once, in CMakeLists.txt (the project's VERSION); the tracker and
// zavtool print the same line for --version.
#pragma once

// "ZAV " and the version, for example "ZAV 1.0.0".
const char* versionLine();
