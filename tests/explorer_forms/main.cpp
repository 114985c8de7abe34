/*
 * Runs the window tests of this program under the name explorer-forms.
 */
#include "support/WindowTestMain.h"

int main(int argc, char** argv) { return RunWindowTests(argc, argv, "explorer-forms"); }
