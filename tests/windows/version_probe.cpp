// Carries the uninstaller's version resource and manifest and does nothing else; the version
// resource test reads them back from this file.
int main() { return 0; }
