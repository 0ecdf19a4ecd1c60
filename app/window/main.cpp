#include <QApplication>

#include "app/window/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::TForm1 form;
  form.show();
  return app.exec();
}
