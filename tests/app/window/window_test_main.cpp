// One program for the window's Qt tests: each test class runs in turn in one application.
#include <QApplication>
#include <QTest>

int RunQtWindowPortTest(int argc, char** argv);
int RunForm1Test(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // As QTEST_MAIN sets it: pixel sizes do not follow the screen's resolution.
  app.setAttribute(Qt::AA_Use96Dpi, true);
  int failed = RunQtWindowPortTest(argc, argv);
  failed += RunForm1Test(argc, argv);
  return failed;
}
