// The receipt as a mail's text, and the place where a mail sender is handed it. No sender is built
// here: the robot calls the one it is given (none until the mail code is joined to it).
#pragma once

#include <functional>
#include <string>

#include "intake/submission_desk.h"

namespace corvane::robot {

// The receipt in plain text: the same facts and findings as the receipt page.
std::string ReceiptText(const Reception& r);

// Sends one receipt to the log's address; the robot calls it after the receipt page is made and
// after the upload is on disk, never before. Empty: receipts are not mailed.
using ReceiptSender = std::function<void(const Reception& r, const std::string& text)>;

}  // namespace corvane::robot
