// The interactive console dialog of the viewer.
#ifndef VELKOR_H
#define VELKOR_H

namespace velkor {

// Runs the whole dialog on std::cin, std::cout and std::cerr until the answer 'q' or the
// end of input, and returns the exit status 0; ends the program with status 1 only when
// memory runs out. Holds no state between calls.
int Dialog();

}  // namespace velkor

#endif
