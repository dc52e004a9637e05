// One variable name defined at three namespace depths, and functions at each depth that
// use it, for the tests of which of them a bare name means where the target halts. Two
// namespaces whose names begin with those of others: OuterX has an x of its own,
// Outer::InnerX has none (its x is Outer::x, not Outer::Inner::x).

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

namespace InnerX {

int Use(int v) {
  int t = v + 3;
  return x + t;  /* LINE:innerx */
}

}  // namespace InnerX

int Use(int v) {
  int t = v + 2;
  return x + t;  /* LINE:outer */
}

}  // namespace Outer

namespace OuterX {

volatile int x = 12;

int Use(int v) {
  int t = v + 4;
  return x + t;  /* LINE:outerx */
}

}  // namespace OuterX

int main(void) {
  for (;;) {
    Outer::Inner::r = Outer::Inner::Use(1) + Outer::Use(1) + x;  /* LINE:main */
    Outer::Inner::r += Outer::InnerX::Use(1) + OuterX::Use(1);
  }
}
