// Quelba Checker: drop a file or folder on the window to see which characters
// of its path Unicode NFKC would change.
#include "app/startup.h"

int main(int argc, char** argv) { return app::run(argc, argv); }
