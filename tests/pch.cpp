// The translation unit that builds a shared precompiled header of the test
// executables.
