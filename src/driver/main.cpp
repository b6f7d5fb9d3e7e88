#include <cstdio>

int main() {
  std::puts("~ Tarnel ~");
  return 0;
}
