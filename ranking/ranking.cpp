#include "ranking/ranking.h"

namespace corvane {

void WriteRankings(ProgramState&) {}

}  // namespace corvane
