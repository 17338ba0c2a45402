// The stack as its documentation shows it, on standard output.
#include "stack_array.h"

int main() {
  using stack_of_strings::StackArray;
  StackArray myStack(3);
  myStack.push("a");
  myStack.push("b");
  myStack.pop();
  myStack.printStack();
}
