// A client of the portable core alone, linked without the descriptors:
// a stack written to a string output, then shown.
#include "stack_array.h"

#include <iostream>

int main() {
  using stack_of_strings::StackArray;
  stack_of_strings::StringOutput out;
  StackArray myStack(3, out);
  myStack.push("a");
  myStack.push("b");
  myStack.printStack();
  std::cout << out.text();
}
