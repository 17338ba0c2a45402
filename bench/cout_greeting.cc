// The start-up benchmark's yardstick: a C++ program that greets, asks and
// reads a number with the standard streams, as the plainest dialogue
// would, and measures nothing of the memory.
#include <iostream>

int main() {
  std::cout << "Stack of Strings\n";
  int maxSize = 10;
  std::cout << "Enter a max stack size: ";
  std::cin >> maxSize;
  std::cout << "Creating stack of max size = " << maxSize << "\n";
  std::cout << "Enter any string to push it,  or enter the character 'x' to "
               "pop (then hit return):\n";
}
