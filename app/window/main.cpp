#include <QApplication>

#include "app/window/form1.h"
#include "platform/temp_files.h"

int main(int argc, char** argv) {
  // Terminated mid-document: no temporary file stays behind (the next run would remove it too).
  corvane::RemoveTempFilesOnSignals();
  QApplication app(argc, argv);
  corvane::TForm1 form;
  form.show();
  return app.exec();
}
