#include "intake/loader.h"

namespace corvane {

void LoadLogs(ProgramState& st) {
  st.window->ProcessPendingEvents();
}

}  // namespace corvane
