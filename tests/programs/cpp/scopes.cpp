// Functions in namespaces (one of them opened twice), overloads and a class, for the
// tests of the source window's header bar.

namespace Motor {

int Scale(int v) { return v * 2; }

int Scale(int v, int f) { return v * f; }

class Controller {
 public:
  int Step(int d);
  int Limit(int v) const;
  int m_Pos = 0;
};

int Controller::Step(int d) {
  m_Pos += d;
  return m_Pos;
}

int Controller::Limit(int v) const { return v > 100 ? 100 : v; }

}  // namespace Motor

namespace Sensor {

int Read(int ch) {
  return ch + 3;
}

}  // namespace Sensor

namespace Motor {

int Brake(int v) {
  return v / 2;
}

}  // namespace Motor

static int Twice(int v) { return 2 * v; }

volatile int g_Result;

int main(void) {
  Motor::Controller c;
  for (;;) {
    g_Result = Motor::Scale(g_Result) + Motor::Scale(1, 2);
    g_Result += c.Step(Sensor::Read(1));
    g_Result = c.Limit(g_Result) + Motor::Brake(g_Result) + Twice(1);
  }
}
