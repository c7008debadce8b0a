// Memory for the windows that open while the program runs.
#pragma once

// Every page of memory the system hands out fresh costs the program a fault
// as it is first written, and a window that opens draws into pictures
// allocated anew; on a virtual machine a window's pictures cost a first
// opening as much as the rest of its work. Memory the program frees is kept
// for its next windows instead of being given back at once: what the
// warm-up of the store dialogs drew with is at hand when the first real
// one opens. (No block is made ready beyond that: it would count against
// the program's memory for nothing else.) Does nothing where the C library
// is not glibc.
void keepMemoryAtHand();
