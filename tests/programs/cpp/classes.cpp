// A class with a base class and members of the base types, references, a pointer to a
// member and `this`, for the tests that compare the values the windows show with gdb's.

// The block copies of the object initialisations (no C library here).
extern "C" void* memcpy(void* pDst, const void* pSrc, decltype(sizeof 0) n) {
  auto* d = static_cast<unsigned char*>(pDst);
  const auto* s = static_cast<const unsigned char*>(pSrc);
  while (n--) *d++ = *s++;
  return pDst;
}

enum Mode { MODE_IDLE, MODE_RUN = 5, MODE_FAULT = 9 };
enum class Level : unsigned char { Low = 1, High = 200 };
enum Grade : unsigned char { GRADE_LOW = 1, GRADE_TOP = 200 };

struct Point {
  int x;
  int y;
};

class Shape {
 public:
  constexpr explicit Shape(int id) : m_Id(id) {}
  int m_Id;
  Mode m_Mode = MODE_RUN;
};

class Circle : public Shape {
 public:
  constexpr Circle(int id, Point c, float r) : Shape(id), m_Center(c), m_Radius(r) {}
  int Grow(int by);
  Point m_Center;
  float m_Radius;
  double m_Area = 0.5;
  long long m_Stamp = -1234567890123LL;
  unsigned long long m_Mask = 0xF0E1D2C3B4A59687ULL;
  bool m_Visible = true;
  Level m_Level = Level::High;
  Grade m_Grade = GRADE_TOP;
  short m_Hist[4] = {1, -2, 3, -4};
  char m_Name[6] = "disc";
};

Circle g_Circle(7, {3, -4}, 2.5f);
int Point::*g_pAxis = &Point::y;
bool g_Ready = true;
double g_Scale = -0.125;
volatile int g_Sink;

__attribute__((noinline)) int Circle::Grow(int by) {
  m_Radius += static_cast<float>(by);
  m_Area = 3.25 * m_Radius * m_Radius;
  m_Hist[by & 3] = static_cast<short>(m_Hist[by & 3] + by);
  return m_Id + by;  /* LINE:grow */
}

__attribute__((noinline)) int Measure(const Circle& c, Point& p, int Point::*axis) {
  p.*axis += c.m_Id;
  return p.x + p.y;  /* LINE:measure */
}

int main(void) {
  Circle local(11, {5, 6}, 1.5f);
  Circle& ref = local;
  Point corner = {-1, 2};
  for (;;) {
    g_Sink = ref.Grow(2) + g_Circle.Grow(1);
    g_Sink = g_Sink + Measure(ref, corner, g_pAxis);  /* LINE:loop */
    if (g_Ready) g_Sink = g_Sink + static_cast<int>(g_Scale * -8.0);
  }
}
