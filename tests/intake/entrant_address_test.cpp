/*
 * Checks how an entrant's mail address is found. MailAddressIn judges one written value and gives
 * the bare address or an empty string; LogMailAddress looks through a whole log for the first
 * value that passes. Both run over tables, and a failing row prints its input.
 */
#include "intake/entrant_address.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// One row one written value, as logs and mail programs write them.
TEST(MailAddress, TakenOnlyOfValidShape) {
  // An empty address means the value is refused. Blanks around it, angle brackets and "mailto:"
  // are dropped, but letter case is kept.
  const struct {
    const char* written;
    const char* address;
  } cases[] = {
      {"yo5tp@yahoo.com", "yo5tp@yahoo.com"},
      {"  LZ2SK@ABV.BG \t", "LZ2SK@ABV.BG"},
      {"<yo4fzx@gmail.com>", "yo4fzx@gmail.com"},
      {"mailto:kld@tu-sofia.bg", "kld@tu-sofia.bg"},
      {"yo5das_mid@yahoo.com", "yo5das_mid@yahoo.com"},
      {"first.last+vhf@mail.example.ro", "first.last+vhf@mail.example.ro"},
      {"", ""},
      {"nil", ""},
      {"none", ""},
      {"min _cri@yahoo.com", ""},  // a blank inside
      {"a@b@c.ro", ""},
      {"@yahoo.com", ""},
      {"yo5tp@", ""},
      {"yo5tp@localhost", ""},  // one label
      {"yo5tp@yahoo.c0m", ""},
      {"yo5tp@-yahoo.com", ""},
      {"yo5tp@yahoo..com", ""},
      {".yo5tp@yahoo.com", ""},
      {"yo..5tp@yahoo.com", ""},
      {"yo5tp@yahoo.com\r\nBcc: all@example.ro", ""},
      {"yo5tp@yahoo.com>, <other@example.ro", ""},
      {"\"yo 5tp\"@yahoo.com", ""},
      {"ş@yahoo.ro", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MailAddressIn(c.written), c.address) << c.written;
  // This is 255 characters long and otherwise well formed, so only its length can refuse it.
  EXPECT_EQ(MailAddressIn(std::string(250, 'a') + "@b.ro"), "");
}

// A valid RHBBS wins over a note above the header; the note counts only when RHBBS gives nothing.
TEST(MailAddress, ALogGivesItsRhbbsOrAMailProgramsNoteAboveTheHeader) {
  const struct {
    const char* log;
    const char* address;
  } cases[] = {
      {"[REG1TEST;1]\r\nPCall=YO5TP\r\nRHBBS=yo5tp@yahoo.com\r\n", "yo5tp@yahoo.com"},
      {"[REG1TEST;1]\nrhbbs= <Yo5Tp@Yahoo.com>\n", "Yo5Tp@Yahoo.com"},
      // The first of valid shape.
      {"[REG1TEST;1]\nRHBBS=nil\nRHBBS=yo5tp@yahoo.com\n", "yo5tp@yahoo.com"},
      {"# EMAIL : <yo4fzx@gmail.com>\n# SUBJECT : YO4FZX\n[REG1TEST;1]\nRHBBS=\n",
       "yo4fzx@gmail.com"},
      {"# EMAIL : <note@gmail.com>\n[REG1TEST;1]\nRHBBS=yo4fzx@gmail.com\n", "yo4fzx@gmail.com"},
      // Below the header a "#" line is the log's own text, not a mail program's note.
      {"[REG1TEST;1]\n# EMAIL : <later@gmail.com>\n", ""},
      {"[REG1TEST;1]\nRHBBS=none\n[Remarks]\nmail me at yo5tp@yahoo.com\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogMailAddress(c.log), c.address) << c.log;
}

}  // namespace
}  // namespace corvane
