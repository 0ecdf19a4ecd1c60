// The fixed texts shown during a run and printed at the end of each check report. They are kept
// scrambled in the program file; Unscramble makes them readable when they are needed.
#pragma once

#include "rules/scramble.h"

namespace corvane::texts {

// Shown by the one-band pipeline before the load, before the cross-check and after the ranking.
inline constexpr auto kLoading = Scrambled(u"Citesc logurile benzii...");
inline constexpr auto kChecking = Scrambled(u"Verific legaturile (QSO)...");
inline constexpr auto kDone = Scrambled(u"Gata: rapoarte si clasamente scrise.");
// Followed by the elapsed time of an all-bands run.
inline constexpr auto kElapsed = Scrambled(u"Durata totala: ");
// Shown when the window is closed during a run: it closes once the band in progress is done.
inline constexpr auto kClosingAfterBand = Scrambled(u"Inchid fereastra dupa banda in lucru...");
// Window caption while the load lists the band folder.
inline constexpr auto kScanning = Scrambled(u"   Corvane  -  caut logurile in dosarul benzii");
// The closing line of both check reports.
inline constexpr auto kClosing =
    Scrambled(u"--- Sfarsitul listei. Verificare automata Corvane ---");

}  // namespace corvane::texts
