// Carries the precompiled headers that the test executables reuse; main comes from the test main.
