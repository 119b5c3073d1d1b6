// Entry of the console viewer: the whole program is the dialog.
#include "velkor.h"

int main() { return velkor::Dialog(); }
