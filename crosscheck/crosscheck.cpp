#include "crosscheck/crosscheck.h"

namespace corvane {

void CrossCheck(ProgramState& st) {
  st.QsoList.Clear();
  st.StationTable.Clear();
}

}  // namespace corvane
