#pragma once
// The time and run budget of the randomised robustness tests: a short run
// by default; TAVRO_FUZZ_MS sets a longer time with unlimited runs.

#include <QElapsedTimer>
#include <cstdlib>

class CFuzzBudget {
public:
  CFuzzBudget(qint64 DefaultMs, int DefaultMaxRuns) {
    const char* sMs = std::getenv("TAVRO_FUZZ_MS");
    m_Ms = sMs ? std::atoll(sMs) : DefaultMs;
    m_MaxRuns = sMs ? (1 << 30) : DefaultMaxRuns;
    m_Timer.start();
  }
  // True while another run fits; counts the run.
  bool Next() { return m_Timer.elapsed() < m_Ms && m_Runs++ < m_MaxRuns; }
  int Runs() const { return m_Runs; }

private:
  QElapsedTimer m_Timer;
  qint64 m_Ms;
  int m_MaxRuns;
  int m_Runs = 0;
};
