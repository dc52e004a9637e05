// A C++ unit whose global object is built by its constructor before main: the
// compiler's initialiser of the unit has no declaration line, only the line of
// the definition it runs.
struct Meter {
  explicit Meter(int Scale) : Value(Scale * 2) {}
  int Value;
};

extern Meter g_Meter;
volatile int g_Scale = 3;

int main() { return g_Meter.Value; }

Meter g_Meter(g_Scale);  // LINE:meter
