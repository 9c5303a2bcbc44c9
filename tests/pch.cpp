// The translation unit that builds a shared precompiled header of the test
// executables; the Qt suites' donor is an executable and needs a main.
#ifdef KESTREL_PCH_MAIN
int main() { return 0; }
#endif
