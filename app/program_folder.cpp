// corvane-program-folder DIR: makes the band folders of the band table inside DIR, so that the
// build and the install lay out the program folder from the one band table the programs use.
#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "state/state.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: corvane-program-folder DIR\n");
    return 2;
  }
  for (const corvane::BandInfo& band : corvane::BandTable()) {
    const std::string folder = corvane::JoinPath(argv[1], band.folder);
    if (const corvane::Status made = corvane::MakeFolders(folder); !made) {
      std::fprintf(stderr, "corvane-program-folder: cannot make %s: %s\n", folder.c_str(),
                   made.Why().c_str());
      return 1;
    }
  }
  return 0;
}
