// One variable name defined at three namespace depths, and functions at each depth that
// use it, for the tests of which of them a bare name means where the target halts.

volatile int x = 1;

namespace Outer {

volatile int x = 2;

namespace Inner {

volatile int x = 3;
volatile int r;

int Use(int v) {
  int t = v + 1;
  r = x + t;  /* LINE:inner */
  return r;
}

}  // namespace Inner

int Use(int v) {
  int t = v + 2;
  return x + t;  /* LINE:outer */
}

}  // namespace Outer

int main(void) {
  for (;;) {
    Outer::Inner::r = Outer::Inner::Use(1) + Outer::Use(1) + x;  /* LINE:main */
  }
}
