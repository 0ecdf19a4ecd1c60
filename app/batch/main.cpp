#include <cstdio>

#include "app/batch/batch.h"

int main(int argc, char** argv) {
  return corvane::batch::RunBatch(argc, argv, stdout, stderr);
}
