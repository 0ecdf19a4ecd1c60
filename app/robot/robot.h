// The robot's pages and answers, between the HTTP server and the desk. Lives as long as the
// server that calls it, from many connection threads at once.
#pragma once

#include <optional>

#include "app/robot/committee.h"
#include "app/robot/config.h"
#include "app/robot/http_server.h"
#include "app/robot/rate_limit.h"
#include "app/robot/receipt_mail.h"
#include "intake/submission_desk.h"

namespace corvane::robot {

class Robot {
 public:
  Robot(const RobotConfig& config, SubmissionDesk& desk, ReceiptSender sender);

  std::optional<HttpResponse> Admit(const HttpRequest& r);
  HttpResponse Handle(const HttpRequest& r);
  HttpResponse Refusal(unsigned status) const;

 private:
  HttpResponse Upload(const HttpRequest& r);
  HttpResponse Received(const HttpRequest& r);
  HttpResponse CommitteePage(const HttpRequest& r);
  HttpResponse Login(const HttpRequest& r);
  HttpResponse Logout(const HttpRequest& r);
  HttpResponse OneSubmission(const HttpRequest& r, bool file);
  HttpResponse LoginForm(unsigned status, std::string_view problemRo, std::string_view problemEn);
  std::optional<Session> SessionOf(const HttpRequest& r);

  const RobotConfig& config_;
  SubmissionDesk& desk_;
  ReceiptSender sender_;
  UploadRateLimit rate_;
  Committee committee_;
};

}  // namespace corvane::robot
