// tarrow-midi: the command-line tool.
#include <cstdio>

int main() {
  std::fputs("tarrow-midi: not built yet\n", stderr);
  return 1;
}
