// A scale for the checker's start-up, printed beside its goal: the least a
// Qt 6 program does to show a window with the same title and size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Quelba Checker");
  window.resize(515, 130);  // the checker's window size
  window.show();
  return application.exec();
}
