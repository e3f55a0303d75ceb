#pragma once
// Where the tests find the source tree, the runnable program folder and the
// file naming the run's throwaway server. The paths are compiled into one
// small object of the build folder (testpaths.cpp), not into every test, so
// a test's own object is the same in every checkout and every build folder.

#include <QString>

namespace testpaths {
QString sourceDir();
QString appDir();
QString serverFile();
}  // namespace testpaths
