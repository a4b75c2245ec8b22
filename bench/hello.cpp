// The yardstick of the tool's start-up (bench/startup_vs_tools.sh): the smallest
// C++ program that starts, prints a line through iostream and ends.
#include <iostream>

int main() { std::cout << "hello\n"; }
