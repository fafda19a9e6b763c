#pragma once
// The files of this build and checkout that tests start or read. Their places are known
// only to the build, so they live in one generated source rather than on every compile
// line (or in __FILE__, which the compiler cache makes relative): a clone in another
// folder then compiles the rest to the same objects.
#include <QString>

namespace build_paths {

// The checkout the build was made from.
QString sourceDir();
// The label faces copied beside the application library.
QString labelFontDir();
// The runner's stand-in application libraries, the host program and its helpers.
QString fixtureApp();
QString throwingApp();
QString hostProgram();
QString iconWriter();
QString appIcon();
QString demoMarketplace();
QString readme();

} // namespace build_paths
