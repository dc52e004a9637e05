// The main function of every test binary: a Qt application exists for the
// whole run, so event-loop code (and, in the suites with windows, GUI code on
// the offscreen platform) can be tested from any test.
#include <gtest/gtest.h>

#ifdef TAVRO_TEST_CORE_APPLICATION
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
