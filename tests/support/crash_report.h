// A crash of a test binary names the test that crashed: without it, a binary run as one process (as CTest
// runs the unit tests) ends with no word of which test it was in, and every later test goes unreported.
#pragma once

namespace koravo::test {

// From now on a fatal signal, or a sanitizer's own report, writes "crashed in <Suite.Test>" to standard error
// (or after which test, outside any) before the process ends as it would have. Call after InitGoogleTest.
void nameTheTestOnCrash();
// What ends the process from now on (the leak check at exit) is no test's.
void stopNamingTests();

}  // namespace koravo::test
