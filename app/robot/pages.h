// The robot's pages, in Romanian and English, and the same content as JSON. Everything that came
// from a log or a client is escaped: markup in a callsign shows as text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "intake/submission_desk.h"

namespace corvane::robot {

using Json = nlohmann::ordered_json;

std::string_view StyleSheet();

std::string UploadPage(UtcSeconds deadline, bool afterDeadline, bool acceptsLate,
                       uint64_t maxBytes);
std::string ReceiptPage(const Reception& r);
Json ReceiptJson(const Reception& r);

// One row per station and band: its last upload.
std::vector<Submission> ReceivedLogs(const std::vector<Submission>& all);
std::string ReceivedPage(const std::vector<Submission>& received);
Json ReceivedJson(const std::vector<Submission>& received);

// A refusal or a notice: a title and a text in both languages.
std::string MessagePage(std::string_view titleRo, std::string_view titleEn, std::string_view textRo,
                        std::string_view textEn);

std::string LoginPage(const std::string& csrf, std::string_view problemRo,
                      std::string_view problemEn);
std::string CommitteeListPage(const std::vector<Submission>& all, const std::string& csrf);
std::string SubmissionPage(const Submission& s, const std::vector<Finding>& findings,
                           const std::vector<Submission>& history, const std::string& csrf);

}  // namespace corvane::robot
